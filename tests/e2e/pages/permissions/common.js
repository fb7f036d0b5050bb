// What the permission pages share: signal(name) tells the test (a request to the page server the
// top page came from) and ask(kind, kept) asks for one permission, through a kept function of
// another document when `kept` is given, and says "granted" or "denied".
const signalBase = new URLSearchParams(location.search).get('signal');
function signal(what) {
  return fetch(signalBase + encodeURIComponent(what), { mode: 'no-cors', keepalive: true }).catch(() => {});
}

// The page function that asks for `kind`, taken from the window `from`.
function askingFunction(from, kind) {
  switch (kind) {
    case 'camera':
    case 'microphone':
      return from.MediaDevices.prototype.getUserMedia;
    case 'location':
      return from.Geolocation.prototype.getCurrentPosition;
  }
}

// Calls `fn` (this window's own when null) on this window's objects.
function ask(kind, fn) {
  fn = fn || askingFunction(window, kind);
  switch (kind) {
    case 'camera':
    case 'microphone':
      return Promise.resolve()
        .then(() => fn.call(navigator.mediaDevices, kind === 'camera' ? { video: true } : { audio: true }))
        .then((stream) => { stream.getTracks().forEach((t) => t.stop()); return 'granted'; },
              (e) => (e && e.name === 'NotAllowedError' ? 'denied' : 'error-' + (e && e.name)));
    case 'location':
      return new Promise((resolve) => {
        try {
          // Only a refusal says "denied": without a position source an allowed request fails otherwise.
          fn.call(navigator.geolocation, () => resolve('granted'),
                  (e) => resolve(e.code === 1 ? 'denied' : 'granted'), { timeout: 20000 });
        } catch (e) {
          resolve('error-' + e.name);
        }
      });
  }
}

function loaded(frame) {
  return new Promise((resolve) => frame.addEventListener('load', () => resolve(), { once: true }));
}
