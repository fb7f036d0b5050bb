// Command names a page chooses, through the bridge on both transports (the endpoint encodes the
// name as one URI component, the message carries it as it is), and raw endpoint paths with the
// key: each name matches a command exactly or is refused, and is decoded exactly once.
const names = [
  'echo', '%65cho', 'echo\0', 'echo ', ' echo', 'ECHO', 'Echo', 'echo\u200b', 'e%63ho',
  '__proto__', 'constructor', 'toString', 'hasOwnProperty', '',
  'plugin:app|version', 'plugin%3Aapp%7Cversion', 'plugin:app|version\0', 'plugin:app|version ',
  'plugin:APP|version', 'PLUGIN:app|version', 'plugin:app|VERSION', 'plugin:app|__proto__',
  'plugin:__proto__|version', 'plugin:app|constructor', 'plugin:app||version', 'plugin:app|version|x',
];
const call = (bridge, name) => settle(bridge.invoke(name, { value: 1 }));
// Objects without a prototype, so that a name such as __proto__ becomes a plain key.
const out = { endpoint: Object.create(null), message: Object.create(null) };
for (const name of names) out.endpoint[name] = await call(B, name);
const child = (await frame('fallback.html')).contentWindow.__ORDAVIN_BRIDGE__;
for (const name of names) out.message[name] = await call(child, name);
if (server && location.protocol === 'ordavin:') {
  const { current } = await keys();
  out.raw = Object.create(null);
  for (const path of ['%65cho', 'ec%68o', '%2565cho', 'echo%00', 'echo%20', 'ECHO', 'echo/', 'echo?x=1', 'echo#x',
                      '%E2%80%8Becho', 'ech%C3%B6', 'echo%FF', 'plugin%3Aapp%7Cversion', 'plugin:app%7cversion',
                      'plugin%253Aapp%257Cversion', '%5F%5Fproto%5F%5F']) {
    out.raw[path] = await rawEndpoint(path, { key: current, body: '{"value":1}' });
  }
}
// As text: the harness's transfer of values out of the page drops own `__proto__` keys.
return JSON.stringify(out);
