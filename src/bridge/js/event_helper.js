// The event helper global: drops a page listener's callback. The listener's registry entry
// stays; the host never names its id again once it has forgotten the listener. The registry is
// reached through the event dispatch function, an own property of this window that the core
// bundle defined before any page script ran, never through the registry's name on window.
const bridge = window['@kBridgeGlobal@'];
const ownDispatch = Object.getOwnPropertyDescriptor(window, '@kListenersFunction@');
const listenersOf =
  ownDispatch && typeof ownDispatch.value === 'function' && typeof ownDispatch.value.listeners === 'function'
    ? ownDispatch.value.listeners
    : () => undefined;
const helper = {};
Object.defineProperty(helper, 'unregisterListener', { value: __RAW_unregister_listener__ });
Object.defineProperty(window, '@kEventHelperGlobal@', { value: helper });
