// A local document asks for large results over the message port (answered through response
// channels: the data is parked until the asking document fetches it) and goes away before it
// can fetch them. With ?stay=1 it stays and reports what it received.
const { current } = await keys();
const element = await frame('index.html');
const child = element.contentWindow;
const got = [];
const ids = () => [child.__ORDAVIN_BRIDGE__.transformCallback((v) => got.push(v instanceof child.ArrayBuffer ? v.byteLength : JSON.stringify(v).length)),
                   child.__ORDAVIN_BRIDGE__.transformCallback((v) => got.push({ error: v }))];
for (const call of [{ cmd: 'bytes', payload: { size: 4096 } }, { cmd: 'echo', payload: { value: ['x'.repeat(9000)] } }]) {
  const [callback, error] = ids();
  child.ipc.postMessage(JSON.stringify({ ...call, callback, error, invokeKey: current }));
}
if (!new URL(location.href).searchParams.get('stay')) {
  element.remove();
  return 'gone';
}
await until(() => got.length === 2, 60000);
return got;
