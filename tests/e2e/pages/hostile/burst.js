// Ten thousand calls in flight at once from one page, half of them from a frame whose endpoint
// is blocked (so they go over the message port): every promise settles with its own value.
const count = 10000;
const child = (await frame('fallback.html')).contentWindow.__ORDAVIN_BRIDGE__;
await settle(child.invoke('plugin:app|version'));  // moves the frame to the message port
const started = performance.now();
const calls = [];
for (let i = 0; i < count; ++i) calls.push((i % 2 ? child : B).invoke('echo', { value: i }));
// Each call that has not settled within two minutes is reported by number (odd: the frame's).
const settled = calls.map(() => false);
calls.forEach((c, i) => c.finally(() => { settled[i] = true; }).catch(() => {}));
const results = await Promise.race([Promise.allSettled(calls), sleep(120000).then(() => null)]);
if (results === null) return { settled: settled.filter(Boolean).length, open: settled.flatMap((s, i) => s ? [] : [i]).slice(0, 20) };
const elapsed = performance.now() - started;
const wrong = results.filter((r, i) => r.status !== 'fulfilled' || r.value !== i).slice(0, 5);
const before = performance.now();
const version = await B.invoke('plugin:app|version');
return { settled: results.length, wrong, version, seconds: elapsed / 1000, thenOne: performance.now() - before };
