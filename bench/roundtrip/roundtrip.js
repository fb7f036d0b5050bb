// Body of an async function run by the harness in the main frame of index.html (local origin,
// with the test commands), after bench/page_helpers.js (MiB, channelOk, channelFetch). Every
// series runs once per round and the rounds interleave, so a change of the machine's load
// touches every series alike.
//
// The engine clamps performance.now() to whole milliseconds, coarser than one small call, so a
// small-call sample is the mean of a batch of BATCH sequential calls: with calls of 200-300 us, a
// batch of 100 has steps of 10 us. Each series also records when it ran (wall-clock
// milliseconds), so that the benchmark can tell what it cost each process.
const ROUNDS = 3;
const WARM_UP = 100;
const CALLS = 3000;
const BATCH = 100;
const AT_ONCE = 1000;
const AT_ONCE_RUNS = 5;  // per round: one run alone is at the mercy of the odd slow moment
const SIZES = [1, 16, 64];

const main = window.__ORDAVIN_BRIDGE__;
const pageFetch = window.fetch.bind(window);

// The fallback transport, in a child frame whose policy blocks the endpoint.
const frame = document.createElement('iframe');
frame.src = 'fallback.html';
await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
const child = frame.contentWindow.__ORDAVIN_BRIDGE__;
await child.invoke('plugin:app|version');  // fails over the endpoint, then moves to the message port

// A raw message round trip: a text the host cannot parse comes back at once as a console.error
// script evaluated in this frame.
let wake = null;
console.error = () => { const w = wake; wake = null; if (w) w(); };
const rawMessage = () => new Promise((resolve) => { wake = resolve; window.ipc.postMessage('{'); });

// A batch of raw POSTs, with callHeaders, made from the transport's own script world
// (keyed_floor.js, which the benchmark puts there): what the keyed half pays for its request
// before any of the bridge's work. That world times its own batches; the page only asks and waits.
function keyedBatch(count, atOnce = false, read = false) {
  return new Promise((resolve) => {
    const root = document.documentElement;
    root.dataset.keyedCount = String(count);
    root.dataset.keyedAtOnce = String(atOnce);
    root.dataset.keyedRead = String(read);
    root.dataset.keyedHeaders = JSON.stringify(callHeaders);
    document.addEventListener('ordavin-bench-keyed-done', () => resolve(Number(root.dataset.keyedMs)), { once: true });
    document.dispatchEvent(new Event('ordavin-bench-keyed'));
  });
}

// The same headers and body as a small call's: a key of the key's length that is not the key, and
// a document stamp of a stamp's form that names no document (the endpoint reads both and refuses).
const callHeaders = {
  'Content-Type': 'application/json',
  'Ordavin-Callback': '1234567890',
  'Ordavin-Error': '1234567891',
  'Ordavin-Invoke-Key': 'k'.repeat(20),
  'Ordavin-Document': '12.1.' + 'a'.repeat(64),
};

const small = {
  endpoint: () => main.invoke('plugin:app|version'),
  fallback: () => child.invoke('plugin:app|version'),
  // The endpoint scheme answering a GET at once (405), without a body to read.
  raw_get: () => pageFetch('ipc://localhost/bench').then((r) => r.arrayBuffer()),
  // A POST with a call's headers and body to the endpoint scheme, read and refused (not the key).
  raw_post: () => pageFetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST', headers: callHeaders, body: '{}' })
    .then((r) => r.arrayBuffer()),
  // The same POST to the local origin's scheme, answered from memory without reading the body:
  // the engine's own cost of a custom-scheme POST.
  raw_post_local: () => pageFetch('floor.txt', { method: 'POST', headers: callHeaders, body: '{}' })
    .then((r) => r.arrayBuffer()),
  // The same POST from the transport's script world, where the endpoint's own requests start.
  raw_post_keyed: { batch: keyedBatch },
  // The same, with each answer read as the keyed half reads an endpoint answer.
  raw_post_keyed_read: { batch: (count) => keyedBatch(count, false, true) },
  raw_message: rawMessage,
};

const atOnce = {
  endpoint: () => main.invoke('plugin:app|version'),
  fallback: () => child.invoke('plugin:app|version'),
  raw_get: small.raw_get,
  raw_post: small.raw_post,
  raw_post_keyed: { all: (count) => keyedBatch(count, true) },
  raw_post_keyed_read: { all: (count) => keyedBatch(count, true, true) },
};

// Each way returns the length of what arrived, checked against the size asked for.
const large = {
  // The local origin's scheme answering with a file of that size: the engine's transfer rate.
  raw_answer: (size) => pageFetch(`blob-${size / MiB}.bin`).then((r) => r.arrayBuffer()).then((b) => b.byteLength),
  // A text of that size posted to the endpoint scheme without a call's key: read whole by the
  // host, then refused at once (the engine's rate the other way).
  raw_upload: (size) => pageFetch('ipc://localhost/upload', { method: 'POST', headers: callHeaders, body: textOf(size) })
    .then((r) => r.arrayBuffer()).then(() => size),
  // Raw bytes as the call's own endpoint response.
  endpoint_bytes: (size) => main.invoke('bytes', { size }).then((b) => b.byteLength),
  // A page channel message, parked and fetched over the endpoint.
  channel_fetch: (size) => channelFetch(main, size),
  // Over the message port, the result parked in a response channel and fetched.
  fallback_channel: (size) => child.invoke('bytes', { size }, channelOk).then((b) => b.length),
};
// A JSON string result (the call carries the same string there).
const texts = {};
const textOf = (size) => (texts[size] = texts[size] || 'x'.repeat(size));
const json = (size) => main.invoke('echo', { value: textOf(size) }).then((s) => s.length);

function quantile(sorted, q) { return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]; }

// A series is a call, or { batch } for one that times its own batches (count -> ms). `warm`
// untimed calls, then `batches` timed batches; returns the per-call mean of each batch.
async function timeSmall(series, warm, batches) {
  const batch = typeof series === 'function'
    ? async (count) => {
      const t0 = performance.now();
      for (let i = 0; i < count; i++) await series();
      return performance.now() - t0;
    }
    : series.batch;
  if (warm > 0) await batch(warm);
  const means = [];
  for (let b = 0; b < batches; b++) means.push((await batch(BATCH)) / BATCH);
  return means;
}

// A call, or { all } for a series that times its own run (count -> ms).
async function timeAtOnce(call) {
  if (typeof call !== 'function') return call.all(AT_ONCE);
  const t0 = performance.now();
  await Promise.all(Array.from({ length: AT_ONCE }, call));
  return performance.now() - t0;
}

async function timeLarge(way, size) {
  const t0 = performance.now();
  const length = await way(size);
  const ms = performance.now() - t0;
  if (length !== size) throw new Error(`${size} bytes asked for, ${length} arrived`);
  return ms;
}

const samples = { small: {}, at_once: {}, large: {} };
const spans = { small: {}, at_once: {} };  // [start, end] wall-clock ms of each timed run
const wallNow = () => performance.timeOrigin + performance.now();
for (let round = 0; round < ROUNDS; round++) {
  for (const [name, call] of Object.entries(small)) {
    if (round === 0) await timeSmall(call, WARM_UP, 0);
    const start = wallNow();
    const means = await timeSmall(call, 0, CALLS / BATCH);
    (spans.small[name] = spans.small[name] || []).push([start, wallNow()]);
    (samples.small[name] = samples.small[name] || []).push(...means);
  }
  for (const [name, call] of Object.entries(atOnce)) {
    const start = wallNow();
    const times = [];
    for (let run = 0; run < AT_ONCE_RUNS; run++) times.push(await timeAtOnce(call));
    (spans.at_once[name] = spans.at_once[name] || []).push([start, wallNow()]);
    (samples.at_once[name] = samples.at_once[name] || []).push(...times);
  }
  for (const mib of SIZES) {
    const size = mib * MiB;
    const ways = Object.entries(large);
    if (mib === 16) ways.push(['json_echo', json]);
    for (const [name, way] of ways) {
      if (round === 0) await way(size);  // warm-up
      const series = (samples.large[name] = samples.large[name] || {});
      (series[mib] = series[mib] || []).push(await timeLarge(way, size));
    }
  }
}

const results = { rounds: ROUNDS, calls: CALLS, batch: BATCH, at_once: AT_ONCE, at_once_runs: AT_ONCE_RUNS, small: {}, at_once_ms: {}, large: {}, spans };
for (const [name, means] of Object.entries(samples.small)) {
  means.sort((a, b) => a - b);
  // A batch mean has 0.1 ms steps; the mean of the middle 80 % of batches is finer, and as
  // deaf to the odd slow batch as a median.
  const middle = means.slice(Math.floor(means.length * 0.1), Math.ceil(means.length * 0.9));
  results.small[name] = { samples: means.length, median_ms: quantile(means, 0.5), p99_ms: quantile(means, 0.99),
                          trimmed_mean_ms: middle.reduce((a, b) => a + b, 0) / middle.length };
}
for (const [name, times] of Object.entries(samples.at_once)) {
  times.sort((a, b) => a - b);
  results.at_once_ms[name] = quantile(times, 0.5);
}
for (const [name, series] of Object.entries(samples.large)) {
  results.large[name] = {};
  for (const [mib, times] of Object.entries(series)) {
    times.sort((a, b) => a - b);
    results.large[name][mib] = { runs: times.length, median_ms: quantile(times, 0.5) };
  }
}
return results;
