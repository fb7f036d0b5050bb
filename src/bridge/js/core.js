// Callbacks, file URLs and invoke.
(function () {
  // The custom-scheme origin form, in two parts around the scheme's name.
  const schemeOrigin = __VALUE_scheme_origin_form__;
  const bridge = window['@kBridgeGlobal@'];
  const callbacks = new Map();

  function define(name, value) {
    Object.defineProperty(bridge, name, { value: value });
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    return `${schemeOrigin.before}${protocol}${schemeOrigin.after}/${path}`;
  }

  // Random numbers for callback ids, drawn from the page's random source a block at a time: a
  // draw of its own for every id cost a call more than the rest of the call's registration.
  const randomIds = new Uint32Array(64);
  let nextRandomId = randomIds.length;
  function randomId() {
    if (nextRandomId === randomIds.length) {
      window.crypto.getRandomValues(randomIds);
      nextRandomId = 0;
    }
    return randomIds[nextRandomId++];
  }

  // Random, and never one still in use: a reused id would hand one call's answer to another
  // and leave the first unanswered (thousands of calls in flight make a repeat likely).
  function freeId() {
    let id;
    do {
      id = randomId();
    } while (callbacks.has(id));
    return id;
  }

  function transformCallback(callback, once) {
    const id = freeId();
    callbacks.set(id, (data) => {
      if (once) unregisterCallback(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        `[Ordavin] Couldn't find callback id ${id}. This can happen when the page was reloaded while the host was still running an asynchronous operation.`
      );
    }
  }

  // Calls made before the dispatcher exists wait here; one 50 ms timer chain polls for it.
  const queued = [];
  let polling = false;
  function dispatch(message) {
    if (typeof bridge.ipc === 'function') {
      bridge.ipc(message);
      return;
    }
    queued.push(message);
    if (polling) return;
    polling = true;
    const poll = () => {
      if (typeof bridge.ipc === 'function') {
        polling = false;
        for (const waiting of queued.splice(0)) bridge.ipc(waiting);
      } else {
        setTimeout(poll, 50);
      }
    };
    setTimeout(poll, 50);
  }

  // A call's two callbacks, each taking both away: registered as they are, without the wrappers
  // that transformCallback puts around a page's own, and the call handed on as it is, with no
  // closure to wait for the dispatcher. Two closures and a few calls fewer for each call were a
  // twentieth of the web process's work for a thousand calls made at once.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = freeId();
      callbacks.set(callback, (result) => {
        callbacks.delete(callback);
        callbacks.delete(error);
        resolve(result);
      });
      const error = freeId();
      callbacks.set(error, (failure) => {
        callbacks.delete(error);
        callbacks.delete(callback);
        reject(failure);
      });
      dispatch({ cmd, callback, error, payload, options });
    });
  }

  define('convertFileSrc', convertFileSrc);
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
})();
