// The host-page marker and the bridge global. An existing bridge global is kept as it is; only an
// own property of the window is one (an element whose id is the name answers the same look-up).
Object.defineProperty(window, '@kHostMarker@', { value: true });
if (Object.getOwnPropertyDescriptor(window, '@kBridgeGlobal@') === undefined) {
  Object.defineProperty(window, '@kBridgeGlobal@', { value: { plugins: {} } });
}
