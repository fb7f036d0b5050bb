// The message port: window.ipc.postMessage(string) hands one string to the host. The native
// function comes from the web-process extension, which stamps each message with this document's
// identity and origin; it is taken into this closure and removed before any page script runs.
// Only the window's own property is the native: an element whose id is the name answers the
// same look-up.
(function () {
  var own = Object.getOwnPropertyDescriptor(window, '@kNativePost@');
  var post = own && own.value;
  try {
    delete window['@kNativePost@'];
  } catch (e) {}
  if (typeof post !== 'function') return;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        post(message);
      },
    }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
