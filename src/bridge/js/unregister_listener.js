function unregisterListener(event, id) {
  const listeners = listenersOf(event);
  if (!listeners) return;
  const listener = listeners[id];
  if (listener) bridge.unregisterCallback(listener.handlerId);
}
