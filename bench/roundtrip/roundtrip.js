// Body of an async function run by the harness in the main frame of index.html.
// The engine clamps performance.now() to whole milliseconds, finer than one call lasts, so each
// sample is the mean of a batch of BATCH sequential calls: N calls give N / BATCH samples.
const N = 2000;
const BATCH = 10;
const bridge = window.__ORDAVIN_BRIDGE__;

function summary(times, total) {
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  return { n: N, samples: times.length, batch: BATCH, mean_ms: total / N, median_ms: at(0.5), p99_ms: at(0.99),
           max_ms: times[times.length - 1] };
}

async function measure(once) {
  for (let i = 0; i < 50; i++) await once();  // warm-up
  const times = [];
  const start = performance.now();
  for (let b = 0; b < N / BATCH; b++) {
    const t0 = performance.now();
    for (let i = 0; i < BATCH; i++) await once();
    times.push((performance.now() - t0) / BATCH);
  }
  return summary(times, performance.now() - start);
}

const results = {};
results.endpoint_invoke = await measure(() => bridge.invoke('plugin:app|version'));

// A custom-scheme fetch that the host answers at once (405 from the command endpoint).
results.raw_scheme_fetch = await measure(() => fetch('ipc://localhost/bench').then((r) => r.arrayBuffer()));

// A raw message round trip: a string the host cannot parse comes back at once as a
// console.error script evaluated in this frame.
let wake = null;
const originalError = console.error;
console.error = () => { const w = wake; wake = null; if (w) w(); };
results.raw_message = await measure(() => new Promise((resolve) => { wake = resolve; window.ipc.postMessage('{'); }));
console.error = originalError;

// The fallback transport, in a child frame whose policy blocks the endpoint.
const frame = document.createElement('iframe');
frame.src = 'fallback.html';
await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
const child = frame.contentWindow.__ORDAVIN_BRIDGE__;
await child.invoke('plugin:app|version');  // fails over the endpoint, then moves to the message port
results.fallback_invoke = await measure(() => child.invoke('plugin:app|version'));
return results;
