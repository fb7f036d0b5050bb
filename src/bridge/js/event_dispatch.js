// Delivers host events to the page listeners the host names. The listener registry is this
// document's own object, kept in this closure: the host's listen script has it made here on the
// first listen, and it is shown on window under its name from then on. The name on window is
// never read back: a child frame of that name, an element with that id, or a value a page put
// there first would answer that look-up, and none of them is the registry.
(function () {
  const bridge = window['@kBridgeGlobal@'];
  const create = Object.create;
  const defineProperty = Object.defineProperty;
  // Event name -> holder of that event's listeners: the same holders the shown registry has,
  // found without going through anything a page can reach.
  const holders = create(null);
  let registry = null;

  function holderOf(event) {
    let listeners = holders[event];
    if (listeners !== undefined) return listeners;
    if (registry === null) {
      registry = create(null);
      try {
        defineProperty(window, '@kListenersObject@', { value: registry });
      } catch (e) {
        // A page made the name its own first: the registry stays this closure's alone.
      }
    }
    listeners = create(null);
    defineProperty(holders, event, { value: listeners });
    defineProperty(registry, event, { value: listeners });
    return listeners;
  }

  function listen(event, id, target, handlerId) {
    defineProperty(holderOf(String(event)), String(id), {
      value: { target: target, handlerId: handlerId },
      configurable: true
    });
  }

  function listenersOf(event) {
    return holders[String(event)];
  }

  function dispatch(eventData, ids) {
    const listeners = holders[eventData.event];
    if (!listeners) return;
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        eventData.id = id;
        bridge.runCallback(listener.handlerId, eventData);
      }
    }
  }

  // The host's listen script and the unlisten helper reach the registry through these.
  defineProperty(dispatch, 'listen', { value: listen });
  defineProperty(dispatch, 'listeners', { value: listenersOf });
  defineProperty(window, '@kListenersFunction@', { value: dispatch });
})();
