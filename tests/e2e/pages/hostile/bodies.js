// Call bodies no bridge would send, raw on the endpoint with this run's key (they parse before
// the key is looked at, so the key only matters for the ones that parse), then the host is
// asked something normal.
const { current } = await keys();
const call = (body, type) => rawEndpoint('echo', { key: current, body, type });
const big = 64 * 1024 * 1024;
const out = {};
// 64 MiB is the most one request may carry; one byte more is refused before it is all read.
const value = 'a'.repeat(big - 12);
out.large = await call('{"value":"' + value + '"}');
out.largeBytes = await call(new Uint8Array(big), 'application/octet-stream');
out.tooLarge = await call('{"value":"' + value + 'a"}');
out.tooLargeBytes = await call(new Uint8Array(4 * big), 'application/octet-stream');
out.empty = await call('');
out.emptyBytes = await call('', 'application/octet-stream');
out.invalidUtf8 = await call(new Uint8Array([0x7b, 0x22, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x22, 0x3a, 0x22, 0xff, 0xfe, 0x22, 0x7d]));
out.deep = await call('['.repeat(100000) + ']'.repeat(100000));
out.deepObject = await call('{"value":' + '{"a":'.repeat(100000) + '1' + '}'.repeat(100001));
out.atLimit = await call('{"value":' + '['.repeat(127) + ']'.repeat(127) + '}');
out.huge = await call('{"value":1e400}');
out.hugeNegative = await call('{"value":-1e400}');
out.garbage = await call('{"value":1} trailing');
out.twoValues = await call('{"value":1}{"value":2}');
out.loneSurrogate = await call('{"value":"\\ud800"}');
// Through the bridge the same limits hold: the payload is data, whatever it holds.
out.viaInvoke = await settle(B.invoke('echo', { value: JSON.parse('['.repeat(129) + ']'.repeat(129)) }));
out.after = await settle(B.invoke('plugin:app|version'));
return out;
