// The page end of the page bridge: the command endpoint first, the message port after the
// endpoint has failed once in this document. The invoke key stays in this closure: it is never
// stored in a property, and no function that a page can reach contains it in its source text.
// The browser functions that see the key are captured now, before any page script can replace
// them, and every object that carries the key has no prototype a page could hook.
(function () {
  const osName = __VALUE_os_name__;
  const fetchChannelDataCommand = __VALUE_fetch_channel_data_command__;
  const invokeKey = __VALUE_invoke_key__;
  const encode = __RAW_message_encoder__;

  const bridge = window['@kBridgeGlobal@'];
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const createObject = Object.create;
  const entries = Object.entries;
  const reservedHeaders = [
    'content-type',
    '@kCallbackHeader@'.toLowerCase(),
    '@kErrorHeader@'.toLowerCase(),
    '@kInvokeKeyHeader@'.toLowerCase()
  ];
  const messagePort = window.ipc;
  let endpointFailed = false;

  function sendOverMessagePort(message) {
    const options = Object.assign({}, message.options, { customProtocolIpcBlocked: endpointFailed });
    const text = encode({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload
    }).data;
    if (!messagePort) {
      console.error('the page bridge has no message port for a call to ' + message.cmd);
      return;
    }
    if (typeof text !== 'string' || !text.endsWith('}')) {
      console.error('the page bridge could not encode a call to ' + message.cmd);
      return;
    }
    // The key is spliced into the finished text, so no replacer or hook ever sees it.
    messagePort.postMessage(
      text.slice(0, -1) + ',' + stringify('@kInvokeKeyField@') + ':' + stringify(invokeKey) + '}'
    );
  }

  function readBody(response) {
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0];
    if (contentType === 'application/json') return response.json();
    if (contentType === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendOverEndpoint(message) {
    const encoded = encode(message.payload);
    const headers = createObject(null);
    const given = message.options && message.options.headers;
    if (given) {
      for (const [name, value] of given instanceof Headers ? Array.from(given.entries()) : entries(given)) {
        if (!reservedHeaders.includes(String(name).toLowerCase())) headers[name] = String(value);
      }
    }
    headers['Content-Type'] = encoded.contentType;
    headers['@kCallbackHeader@'] = String(message.callback);
    headers['@kErrorHeader@'] = String(message.error);
    headers['@kInvokeKeyHeader@'] = invokeKey;
    const init = createObject(null);
    init.method = 'POST';
    init.body = encoded.data;
    init.headers = headers;
    nativeFetch(bridge.convertFileSrc(message.cmd, 'ipc'), init)
      .then((response) => {
        const target = response.headers.get('@kResponseHeader@') === 'ok' ? message.callback : message.error;
        return readBody(response).then((value) => [target, value]);
      })
      .then(
        ([target, value]) => bridge.runCallback(target, value),
        () => {
          console.warn(
            'IPC custom protocol failed, the page bridge will use the message port fallback from now on'
          );
          endpointFailed = true;
          sendOverMessagePort(message);
        }
      );
  }

  void osName;
  void fetchChannelDataCommand;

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
