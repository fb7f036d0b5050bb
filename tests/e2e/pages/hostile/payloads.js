// Payloads with text that would end a string, a line or a script element if it were pasted into
// one, and a key that an object literal would read as its prototype: each arrives as data
// exactly as sent, as an event (delivered by an evaluated script) and as a call's result over
// both transports (a response body, or an evaluated script).
const payloads = [
  'it\'s "quoted"',
  'back\\slash \\\\ \\u0041 \\n',
  'line\u2028separator\u2029paragraph',
  '</script><script>window.pwned = 1</script>',
  '<!-- <script>',
  { '</script>': '\u2028', 'q\'"': '\\', nested: ['\u2029', '\'', '"', '\\\''] },
  JSON.parse('{"__proto__": {"polluted": true}, "own": 1}'),
  JSON.parse('[{"__proto__": null}]'),
  'x'.repeat(20000) + '\u2028\'"\\</script>',
  JSON.parse('{"__proto__": {"polluted": true}, "big": "' + 'y'.repeat(20000) + '"}'),
];
// The same data: equal values, own keys alike (in any order: the host keeps objects sorted by
// key), and every object and array with its ordinary prototype.
// `realm` is the window whose page received the value.
const same = (got, sent, realm = window) => {
  if (typeof sent !== 'object' || sent === null) return got === sent;
  if (typeof got !== 'object' || got === null) return false;
  const ordinary = Array.isArray(sent) ? realm.Array.prototype : realm.Object.prototype;
  if (Object.getPrototypeOf(got) !== ordinary) return false;
  const keys = Object.getOwnPropertyNames(sent).filter((k) => !(Array.isArray(sent) && k === 'length'));
  const gotKeys = Object.getOwnPropertyNames(got).filter((k) => !(Array.isArray(got) && k === 'length'));
  return keys.length === gotKeys.length && keys.every((k) => Object.prototype.hasOwnProperty.call(got, k) &&
    same(got[k], sent[k], realm));
};
const received = [];
await B.invoke('plugin:event|listen', {
  event: 'hostile/payload', target: { kind: 'Any' },
  handler: B.transformCallback((event) => received.push(event.payload)),
});
for (const payload of payloads) await B.invoke('plugin:event|emit', { event: 'hostile/payload', payload });
// A marker after the payloads, on the same event: deliveries keep their order, so once it is
// here every payload has come that ever will.
const marker = 'the marker after the payloads';
await B.invoke('plugin:event|emit', { event: 'hostile/payload', payload: marker });
if (!await until(() => received.includes(marker))) throw new Error('the marker event never came');
const events = received.slice(0, received.indexOf(marker));
const out = { events: events.map((got, i) => same(got, payloads[i])), eventCount: received.length - 1 };
out.endpoint = [];
for (const payload of payloads) out.endpoint.push(same(await B.invoke('echo', { value: payload }), payload));
const childWindow = (await frame('fallback.html')).contentWindow;
const child = childWindow.__ORDAVIN_BRIDGE__;
out.message = [];
for (const payload of payloads) out.message.push(same(await child.invoke('echo', { value: payload }), payload, childWindow));
out.noInjectedScriptRan = window.pwned === undefined && childWindow.pwned === undefined;
out.prototypeClean = ({}).polluted === undefined && new childWindow.Object().polluted === undefined;
return out;
