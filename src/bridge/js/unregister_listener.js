function unregisterListener(event, id) {
  const registry = window['@kListenersObject@'];
  const listeners = registry && registry[event];
  if (!listeners) return;
  const listener = listeners[id];
  if (listener) window['@kBridgeGlobal@'].unregisterCallback(listener.handlerId);
}
