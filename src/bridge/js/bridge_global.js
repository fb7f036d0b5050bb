// The host-page marker and the bridge global. An existing bridge global is kept as it is.
Object.defineProperty(window, '@kHostMarker@', { value: true });
if (!('@kBridgeGlobal@' in window)) {
  Object.defineProperty(window, '@kBridgeGlobal@', { value: { plugins: {} } });
}
