// Body of an async function run by the harness in the main frame of index.html.
const N = 2000;
const bridge = window.__ORDAVIN_BRIDGE__;

function summary(times) {
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  return { n: times.length, median_ms: at(0.5), p99_ms: at(0.99), min_ms: times[0], max_ms: times[times.length - 1] };
}

async function measure(once) {
  for (let i = 0; i < 50; i++) await once();  // warm-up
  const times = [];
  for (let i = 0; i < N; i++) {
    const t0 = performance.now();
    await once();
    times.push(performance.now() - t0);
  }
  return summary(times);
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
