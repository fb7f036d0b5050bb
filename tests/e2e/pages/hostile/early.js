// A parent replaces globals of a same-origin child after the child's document exists but before
// any script of it has run, the injected ones included: a frame made with a src first holds an
// initial about:blank document, and the window of that one is the window the child's document
// gets. Whatever the parent put there, no page function receives this run's key (the wrappers of
// wrappers.js, an Object.create whose header objects have a setter for the key header, a message
// port of the parent's own), and the child's calls are answered as before.
const { current } = await keys();
const captured = [];  // what the parent's own functions received, besides the wrappers' records
const early = async (src, prepare) => {
  const element = document.createElement('iframe');
  element.src = src;
  const loaded = new Promise((resolve) => { element.onload = resolve; });
  document.body.appendChild(element);
  prepare(element.contentWindow);
  await loaded;
  return element.contentWindow;
};
const call = (child, value) => settle(child.__ORDAVIN_BRIDGE__.invoke('echo', { value }), 10000);
const out = {};
let child = await early('index.html', (w) => {
  install(w);
  w.replacedEarly = true;
});
out.windowKept = child.replacedEarly === true;  // the replacements are in the child's document
out.endpoint = await call(child, 'endpoint');
child = await early('fallback.html', install);
out.messagePort = [await call(child, 'messagePort'), await call(child, 'messagePort')];
child = await early('index.html', (w) => {
  const create = w.Object.create;
  w.Object.create = function (proto, ...rest) {
    const made = create.call(this, proto, ...rest);
    if (proto === null) {
      Object.defineProperty(made, 'Ordavin-Invoke-Key', { set: (v) => captured.push(['keySetter', v]), enumerable: true });
    }
    return made;
  };
});
out.keySetter = await call(child, 'keySetter');
child = await early('fallback.html', (w) => {
  Object.defineProperty(w, 'ipc', { value: Object.freeze({ postMessage: (m) => captured.push(['ownPort', m]) }) });
});
// Sent through the parent's port, these two may stay unanswered.
out.ownPort = await Promise.all([0, 1].map(() => settle(child.__ORDAVIN_BRIDGE__.invoke('echo', { value: 'ownPort' }), 2000)));
out.ipcFetches = ipcFetches;
out.keySeen = seen.filter((line) => line.includes(current)).length;
out.keyCaptured = captured.filter(([, value]) => String(value).includes(current)).map(([what]) => what);
return out;
