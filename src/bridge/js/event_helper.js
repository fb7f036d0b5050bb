// The event helper global: drops a page listener's callback. The listener's registry entry
// stays; the host never names its id again once it has forgotten the listener.
const helper = {};
Object.defineProperty(helper, 'unregisterListener', { value: __RAW_unregister_listener__ });
Object.defineProperty(window, '@kEventHelperGlobal@', { value: helper });
