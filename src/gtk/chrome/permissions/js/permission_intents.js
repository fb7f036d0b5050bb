// Permission intents: before a page function that may ask the user for a permission runs, the
// host learns that this frame is about to ask, and again once the call has settled. The host
// needs it to name the asking frame's origin in its prompt. The native function comes from the
// web-process extension, which adds this frame's origin itself; it is taken into this closure
// and removed before any page script runs, and the wrapped functions keep their behaviour.
(function () {
  var notify = window.__ordavinPermissionIntent;
  try {
    delete window.__ordavinPermissionIntent;
  } catch (e) {}
  if (typeof notify !== 'function') return;

  // Taken before any page script can replace them.
  var apply = Reflect.apply;
  var then = Promise.prototype.then;
  var defineProperty = Object.defineProperty;
  var getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  var calls = 0;

  function report(kind, call, starting) {
    try {
      notify(kind, call, starting);
    } catch (e) {}
  }

  // Replaces target[name] by a function that reports the call, runs the original and reports
  // the end of the call when `settle` says it has ended.
  function wrap(target, name, kind, settle) {
    var descriptor = target && getOwnPropertyDescriptor(target, name);
    if (!descriptor || typeof descriptor.value !== 'function') return;
    var original = descriptor.value;
    var wrapper = {
      [name]: function () {
        var call = ++calls;
        var settled = false;
        var done = function () {
          if (settled) return;
          settled = true;
          report(kind, call, false);
        };
        report(kind, call, true);
        var args = settle.prepare ? settle.prepare(arguments, done) : arguments;
        var result;
        try {
          result = apply(original, this, args);
        } catch (e) {
          done();
          throw e;
        }
        if (!settle.prepare) {
          if (result && typeof result === 'object') {
            try {
              apply(then, result, [done, done]);
            } catch (e) {
              done();
            }
          } else {
            done();
          }
        }
        return result;
      },
    }[name];
    defineProperty(target, name, {
      value: wrapper,
      writable: descriptor.writable,
      enumerable: descriptor.enumerable,
      configurable: descriptor.configurable,
    });
  }

  var promise = {};
  // Geolocation answers through callbacks: the call has settled once either one runs. An error
  // callback is always given, so that a refusal settles it too; it changes nothing the page sees.
  var callbacks = {
    prepare: function (args, done) {
      var success = args[0];
      var failure = args[1];
      var copy = [];
      for (var i = 0; i < args.length; i++) copy[i] = args[i];
      copy[0] = function () {
        done();
        if (typeof success === 'function') return apply(success, this, arguments);
      };
      copy[1] = function () {
        done();
        if (typeof failure === 'function') return apply(failure, this, arguments);
      };
      return copy;
    },
  };

  if (typeof Notification === 'function') wrap(Notification, 'requestPermission', 'notifications', promise);
  if (typeof Geolocation === 'function') {
    wrap(Geolocation.prototype, 'getCurrentPosition', 'geolocation', callbacks);
    wrap(Geolocation.prototype, 'watchPosition', 'geolocation', callbacks);
  }
  if (typeof MediaDevices === 'function') {
    wrap(MediaDevices.prototype, 'getUserMedia', 'media', promise);
    wrap(MediaDevices.prototype, 'getDisplayMedia', 'media', promise);
    wrap(MediaDevices.prototype, 'enumerateDevices', 'devices', promise);
  }
  if (typeof Clipboard === 'function') {
    wrap(Clipboard.prototype, 'read', 'clipboard', promise);
    wrap(Clipboard.prototype, 'readText', 'clipboard', promise);
  }
  if (typeof Navigator === 'function') {
    wrap(Navigator.prototype, 'requestMediaKeySystemAccess', 'media-keys', promise);
  }
})();
