// The page end of the page bridge: the command endpoint first, the message port after the
// endpoint has failed once in this document. This half runs in the page's own world: it reads
// the page's values (toIPC hooks, Maps, headers) and encodes them, and hands every call to the
// keyed half (keyed_transport.js), which runs in a script world of its own that page scripts
// cannot reach. Only that half holds the invoke key; the web-process extension binds both halves
// to this one document, and a hand-over from any other document goes nowhere.
(function () {
  'use strict';
  const encode = __RAW_message_encoder__;

  const bridge = window['@kBridgeGlobal@'];
  const ownHandOver = Object.getOwnPropertyDescriptor(window, '@kNativeHandOver@');
  const handOver = ownHandOver && ownHandOver.value;
  try {
    delete window['@kNativeHandOver@'];
  } catch (e) {}
  const assign = Object.assign;
  const entries = Object.entries;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const pageFetch = typeof window.fetch === 'function' ? window.fetch.bind(window) : null;
  // Whether the endpoint is reached over https (the web view's useHttpsScheme, where the
  // platform's endpoint URL has a scheme of http or https); read once the core script is there.
  let secure;
  let endpointFailed = false;
  // The keyed half sends from a world that the page's connection policy does not govern. The
  // policy still decides, as it would for the page's own requests: once per document, before its
  // first call, one request without a body and without the key asks whether this document may
  // connect to the endpoint. Undefined: not asked yet; a promise while asking; then true.
  let endpointAllowed;

  function whenEndpointAllowed(send, failed) {
    if (endpointAllowed === true) {
      send();
      return;
    }
    if (endpointAllowed === undefined) {
      endpointAllowed = pageFetch
        ? pageFetch(bridge.convertFileSrc('', 'ipc'), { method: 'OPTIONS' }).then(() => true, () => false)
        : Promise.resolve(true);
    }
    endpointAllowed.then((allowed) => {
      if (!allowed) {
        failed();
        return;
      }
      endpointAllowed = true;
      send();
    });
  }

  function sendOverMessagePort(message) {
    const options = assign({}, message.options, { customProtocolIpcBlocked: endpointFailed });
    const text = encode({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload
    }).data;
    if (typeof handOver !== 'function') {
      console.error('the page bridge has no message port for a call to ' + message.cmd);
      return;
    }
    if (typeof text !== 'string' || !text.endsWith('}')) {
      console.error('the page bridge could not encode a call to ' + message.cmd);
      return;
    }
    handOver('message', text);
  }

  // The body as the keyed half takes it: a text, or a buffer or a byte view of one; an array goes
  // as its text, as a request body made from it would.
  function bodyOf(data) {
    if (typeof data === 'string' || data instanceof ArrayBuffer) return data;
    if (isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return String(data);
  }

  function handOverCall(message, failed, headers, contentType, body) {
    handOver('call', failed, String(message.cmd), message.callback, message.error, headers, contentType, body, secure);
  }

  function sendOverEndpoint(message) {
    const encoded = encode(message.payload);
    const headers = [];
    const given = message.options && message.options.headers;
    if (given) {
      for (const [name, value] of given instanceof Headers ? Array.from(given.entries()) : entries(given)) {
        headers.push(String(name), String(value));
      }
    }
    const failed = () => {
      console.warn('IPC custom protocol failed, the page bridge will use the message port fallback from now on');
      endpointFailed = true;
      sendOverMessagePort(message);
    };
    if (typeof handOver !== 'function') {
      failed();
      return;
    }
    if (secure === undefined) secure = bridge.convertFileSrc('', 'ipc').startsWith('https:');
    const body = bodyOf(isArray(encoded.data) ? String(encoded.data) : encoded.data);
    // Once the endpoint is allowed, at once (no closure for a wait there is no need for).
    if (endpointAllowed === true) {
      handOverCall(message, failed, headers, encoded.contentType, body);
      return;
    }
    whenEndpointAllowed(() => {
      if (endpointFailed) {
        sendOverMessagePort(message);
      } else {
        handOverCall(message, failed, headers, encoded.contentType, body);
      }
    }, failed);
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: (message) => {
      if (endpointFailed) {
        sendOverMessagePort(message);
      } else {
        sendOverEndpoint(message);
      }
    }
  });
})();
