// The harness's test commands from a local page.
const B = window.__ORDAVIN_BRIDGE__;
const bytes = await B.invoke('bytes', { size: 300 });
return {
  echo: await B.invoke('echo', { value: { nested: [1, 'two', null] } }),
  bytes: { isBuffer: bytes instanceof ArrayBuffer, length: bytes.byteLength, at257: new Uint8Array(bytes)[257] },
  missing: await B.invoke('echo', {}).catch((e) => e),
  fromWorker: await B.invoke('webview_url_from_worker').catch((e) => e),
};
