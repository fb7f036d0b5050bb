// Host-to-page delivery of large results, timed in the page from the call to the data in hand.
// Runs after bench/page_helpers.js (MiB, channelOk, channelFetch).
const main = window.__ORDAVIN_BRIDGE__;
const frame = document.getElementById('fallback');
if (!frame.contentWindow.__ORDAVIN_BRIDGE__) await new Promise((resolve) => frame.addEventListener('load', resolve));
const child = frame.contentWindow.__ORDAVIN_BRIDGE__;
await child.invoke('bytes', { size: 1 }).catch(() => {});  // moves the child to the message port

// Each way returns the received bytes' length, checked against the size asked for.
const ways = {
  // A page channel: the message is parked and fetched as the body of an endpoint response.
  page_channel_fetch: (size) => channelFetch(main, size),
  // The same bytes as the direct body of the call's own endpoint response (no channel).
  endpoint_body: (size) => main.invoke('bytes', { size }).then((b) => b.byteLength),
  // Over the message port with channels allowed: a response channel parks the result and the
  // page fetches it (over the message port too, so it comes back evaluated).
  response_channel_fetch: (size) => child.invoke('bytes', { size }, channelOk).then((b) => b.length),
  // Over the message port without a channel: the result is one evaluated script.
  inline_evaluation: (size) => child.invoke('bytes', { size }).then((b) => b.length),
};

const results = {};
for (const mib of [1, 8, 64]) {
  const size = mib * MiB;
  const runs = mib === 64 ? 2 : 5;
  for (const [name, way] of Object.entries(ways)) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const started = performance.now();
      const length = await way(size);
      times.push(performance.now() - started);
      if (length !== size) throw new Error(`${name} ${mib} MiB: got ${length} bytes`);
    }
    times.sort((a, b) => a - b);
    (results[name] = results[name] || {})[mib] = { runs, median_ms: times[Math.floor(runs / 2)], min_ms: times[0] };
  }
}
return results;
