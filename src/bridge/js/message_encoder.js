// Encodes a call payload: binary data and arrays go as they are, everything else as JSON.
(function () {
  const stringify = JSON.stringify;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const replacer = function (_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries());
    }
    if (value instanceof Uint8Array) {
      return Array.from(value);
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value));
    }
    if (typeof value === 'object' && value !== null && '@kToIpcKey@' in value) {
      return value['@kToIpcKey@']();
    }
    return value;
  };
  return function encode(value) {
    if (value instanceof ArrayBuffer || isView(value) || isArray(value)) {
      return { contentType: 'application/octet-stream', data: value };
    }
    // A value with no JSON text (a function, a symbol, a hook that returns nothing) goes as an
    // empty body, which the host reads as an empty object.
    const text = stringify(value, replacer);
    return { contentType: 'application/json', data: text === undefined ? '' : text };
  };
})()
