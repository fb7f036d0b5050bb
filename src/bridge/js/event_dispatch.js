// Delivers one host event to the page listeners the host names.
(function () {
  const bridge = window['@kBridgeGlobal@'];
  Object.defineProperty(window, '@kListenersFunction@', {
    value: (eventData, ids) => {
      const registry = window['@kListenersObject@'];
      const listeners = registry && registry[eventData.event];
      if (!listeners) return;
      for (const id of ids) {
        const listener = listeners[id];
        if (listener) {
          eventData.id = id;
          bridge.runCallback(listener.handlerId, eventData);
        }
      }
    }
  });
})();
