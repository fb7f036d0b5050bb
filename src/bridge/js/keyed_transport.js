// The keyed half of the page bridge transport. It runs in a script world of its own in every
// frame: page scripts share the document with it but none of its objects, so no function that a
// page defines or replaces, before or after this script, ever sees the invoke key or changes
// what this script calls. The page half (transport.js) hands calls over through the web-process
// extension, which also gives this world the document's stamp and delivers answers back into the
// page's own callback registry.
(function () {
  'use strict';
  // The command endpoint's origin for plain and for secure pages.
  const endpointOrigins = __VALUE_endpoint_origins__;
  const invokeKey = __VALUE_invoke_key__;

  // Only this world's own property is the extension's: an element whose id is the name answers
  // the same look-up.
  const own = Object.getOwnPropertyDescriptor(globalThis, '@kNativeKeyed@');
  const native = own && own.value;
  delete globalThis['@kNativeKeyed@'];
  if (!native || typeof native.register !== 'function') return;
  // This world's own functions, taken now: nothing later may change what the calls below run.
  const send = fetch.bind(globalThis);
  const stringify = JSON.stringify;
  const encodeComponent = encodeURIComponent;
  const stamp = native.stamp;
  // Requests (and most messages, below) leave in a job of this world, in call order, once the
  // page half's hand-over (a native call from the page world) has returned: started inside that
  // call, every request cost the web process more, and a thousand calls made at once took about a
  // half longer. The requests of one turn leave together, in one job.
  const resolved = Promise.resolve();
  const keyField = ',' + stringify('@kInvokeKeyField@') + ':' + stringify(invokeKey) + '}';
  const plainEndpoint = endpointOrigins.plain + '/';
  const secureEndpoint = endpointOrigins.secure + '/';
  const reservedHeaders = new Set([
    'content-type',
    '@kCallbackHeader@'.toLowerCase(),
    '@kErrorHeader@'.toLowerCase(),
    '@kInvokeKeyHeader@'.toLowerCase(),
    '@kDocumentHeader@'.toLowerCase()
  ]);

  function endpointUrl(cmd, secure) {
    return (secure ? secureEndpoint : plainEndpoint) + encodeComponent(cmd);
  }

  let requests = [];
  function sendRequests() {
    const leaving = requests;
    requests = [];
    for (const request of leaving) request();
  }

  // One call over the command endpoint; `call` is the extension's number for it. The answer goes
  // back through `settle` as the body's bytes, or as its text decoded here (JSON text, which is
  // read into the page world there, or plain text); an answer that cannot be read, or any other
  // failure, sends the call over the message port instead (the page half does that, through
  // `fail`). Each step takes its failure along, so that a call costs two promise jobs (the
  // response, its body): a promise chain with a job to start, a promise handed back from each
  // step and a catch at the end cost eight, and 1,000 calls made at once a tenth more time on the
  // web process's main thread.
  function call(number, cmd, callback, error, headerList, contentType, body, secure) {
    // As name and value pairs, which fetch reads in order as a Headers object would take them:
    // no Headers object of its own for each call.
    const headers = [];
    for (let i = 0; i + 1 < headerList.length; i += 2) {
      if (!reservedHeaders.has(String(headerList[i]).toLowerCase())) headers.push([headerList[i], headerList[i + 1]]);
    }
    headers.push(['Content-Type', contentType], ['@kCallbackHeader@', String(callback)],
                 ['@kErrorHeader@', String(error)], ['@kInvokeKeyHeader@', invokeKey], ['@kDocumentHeader@', stamp]);
    const failed = () => {
      native.fail(number);
    };
    const settled = (target, kind) => (value) => {
      try {
        if (native.settle(number, target, kind, value) === false) failed();
      } catch (e) {
        failed();
      }
    };
    const answered = (response) => {
      try {
        const target = response.headers.get('@kResponseHeader@') === 'ok' ? callback : error;
        const type = (response.headers.get('Content-Type') || '').split(',')[0];
        const kind = type === 'application/json' ? 'json' : type === 'text/plain' ? 'text' : 'bytes';
        // A text is decoded by the response itself (as UTF-8, as a TextDecoder would), with no
        // buffer made for it on the way.
        (kind === 'bytes' ? response.arrayBuffer() : response.text()).then(settled(target, kind), failed);
      } catch (e) {
        failed();
      }
    };
    const request = () => {
      try {
        send(endpointUrl(cmd, secure), { method: 'POST', body: body, headers: headers }).then(answered, failed);
      } catch (e) {
        failed();
      }
    };
    if (requests.push(request) === 1) resolved.then(sendRequests);
  }

  // One call over the message port: the page half's text, with the key spliced into the
  // finished text. A message leaves at once, inside the hand-over, when it is the first of its
  // turn and none is waiting: a call made after the answer to the one before (the usual way)
  // then reaches the host a job earlier. The others of a turn (many calls made at once) wait in
  // jobs as requests do, which took a thousand of them a sixth less time. Either way they leave in
  // call order: none leaves at once while one is waiting.
  let waiting = 0;
  let postedThisTurn = false;
  const turnOver = () => {
    postedThisTurn = false;
  };
  function message(text) {
    if (typeof text !== 'string' || !text.endsWith('}')) return;
    const keyed = text.slice(0, -1) + keyField;
    if (waiting === 0 && !postedThisTurn) {
      postedThisTurn = true;
      resolved.then(turnOver);
      native.post(keyed);
      return;
    }
    waiting += 1;
    resolved.then(() => {
      waiting -= 1;
      native.post(keyed);
    });
  }

  native.register(call, message);
})();
