// The harness's test commands from a local page, on this page's transport (the message port on
// fallback.html, after its first call).
const B = window.__ORDAVIN_BRIDGE__;
const bytes = await B.invoke('bytes', { size: 300 });
// JSON answers are read into this page's own objects by the JSON.parse the page started with.
const tricky = { s: 'nul\u0000 \u00e9 \u20ac \ud83d\ude00 "q" \\ \n\t', n: [0, -1, 1.5, 1e300, -2147483649], big: 'x'.repeat(1 << 20) };
const pageParse = JSON.parse;
JSON.parse = () => 'replaced by the page';
const proto = await B.invoke('echo', { value: pageParse('{"__proto__": {"polluted": 1}}') });
const back = await B.invoke('echo', { value: tricky });
JSON.parse = pageParse;
return {
  echo: await B.invoke('echo', { value: { nested: [1, 'two', null] } }),
  bytes: { isBuffer: bytes instanceof ArrayBuffer, length: bytes.byteLength ?? bytes.length, at257: new Uint8Array(bytes)[257] },
  missing: await B.invoke('echo', {}).catch((e) => e),
  fromWorker: await B.invoke('webview_url_from_worker').catch((e) => e),
  answers: {
    exact: back.s === tricky.s && back.big === tricky.big && JSON.stringify(back.n) === JSON.stringify(tricky.n),
    pageObjects: Object.getPrototypeOf(back) === Object.prototype && Array.isArray(back.n) && back.n instanceof Array,
    protoIsData: Object.prototype.hasOwnProperty.call(proto, '__proto__') && proto.polluted === undefined &&
      ({}).polluted === undefined,
  },
  endpointBlocked: (window.blockedConnections || []).length > 0,
};
