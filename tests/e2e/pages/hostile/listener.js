// A local child frame's own listener, event, page channels and large result: each comes back
// to this document. Then a long stream that is still going when the parent replaces it.
const { current } = await keys();
const got = { events: [], stream: {}, small: {}, large: [] };
// Bytes arrive as an ArrayBuffer, or over the message port as an array of numbers.
const size = (value) => (value instanceof ArrayBuffer ? value.byteLength : Array.isArray(value) ? value.length : value);
// A page channel whose messages (their sizes) and end marker are noted in `into`. The end
// marker may come before messages that are fetched.
const channel = (into) => {
  Object.assign(into, { messages: [], end: null });
  return '__CHANNEL__:' + B.transformCallback((m) => {
    if (m.end) into.end = m.index;
    else into.messages.push(size(m.message));
  });
};
const listen = (event, into) =>
  B.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: B.transformCallback((e) => into.push(e.payload)) });
await listen('hostile/secret', got.events);
await listen('hostile/later', []);  // fired once this document is gone
await B.invoke('plugin:event|emit', { event: 'hostile/secret', payload: 'for-the-listener' });
await B.invoke('stream', { channel: channel(got.stream), count: 3, size: 2048 });  // parked, then fetched
await B.invoke('stream', { channel: channel(got.small), count: 2, size: 16 });  // inline
// A large result over the message port comes through a response channel.
window.ipc.postMessage(JSON.stringify({
  cmd: 'bytes', payload: { size: 4096 }, invokeKey: current,
  callback: B.transformCallback((v) => got.large.push(size(v)), true), error: B.transformCallback((v) => got.large.push(v), true),
}));
await until(() => got.events.length && got.stream.messages.length === 3 && got.stream.end !== null &&
  got.small.messages.length === 2 && got.small.end !== null && got.large.length, 60000);
const long = {};
B.invoke('stream', { channel: channel(long), count: 20000, size: 16 });
got.longStarted = await until(() => long.messages.length, 60000);
return got;
