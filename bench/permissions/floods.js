// Body of an async function run by the harness in the main frame of flood.html (a remote page
// whose origin has the location blocked). SIGNAL is the benchmark's address: the page tells it
// when a series starts and ends (fetch SIGNAL + name), and the benchmark answers once it has
// taken its figures (at the end, once the host's UI thread is idle again).
const bridge = window.__ORDAVIN_BRIDGE__;
const now = () => performance.now();
const tell = (name) => fetch(SIGNAL + name).catch(() => {});

// A command's answer: refused for a remote page, but answered by the host's UI thread all the same.
async function commandDelay() {
  const start = now();
  await bridge.invoke('plugin:app|version').catch(() => {});
  return now() - start;
}

// Message-port posts that the host cannot read: each is answered with a console.error in this
// frame, so the page can tell when the host has handled all of them.
let errors = 0;
let wake = null;
console.error = () => { errors += 1; if (wake) wake(); };
async function posts(count) {
  const target = errors + count;
  for (let i = 0; i < count; i++) window.ipc.postMessage('{');
  const delay = await commandDelay();
  while (errors < target) await new Promise((r) => { wake = r; });
  wake = null;
  return delay;
}

// Location calls refused at once (the origin's answer is "block"); resolves once all have failed.
async function locations(count) {
  let failed = 0;
  let all;
  const done = new Promise((r) => { all = r; });
  const fail = () => { if (++failed === count) all(); };
  for (let i = 0; i < count; i++) navigator.geolocation.getCurrentPosition(() => {}, fail);
  const delay = await commandDelay();
  await done;
  return delay;
}

async function devices(count) {
  const calls = [];
  for (let i = 0; i < count; i++) calls.push(navigator.mediaDevices.enumerateDevices().catch(() => {}));
  await Promise.all(calls);
  await commandDelay();
}

// A series the benchmark measures from its start signal to its end signal (and what follows,
// until the host is idle).
async function measured(name, run) {
  await tell(name + '-start');
  const value = await run();
  await tell(name + '-end');
  return value;
}

// SERIES says which group this run measures; each group has a fresh host of its own.
const result = { idle: [] };
for (let i = 0; i < 5; i++) result.idle.push(await commandDelay());
if (SERIES === 'delay') {
  result.postsDelay = await measured('posts-delay', () => posts(LOCATIONS));
  result.locationsDelay = await measured('locations-delay', () => locations(LOCATIONS));
} else if (SERIES === 'cpu') {
  await measured('posts-cpu', () => posts(DEVICES));
  await measured('devices-cpu', () => devices(DEVICES));
} else {
  // A frame of another origin, with nothing kept, asks for the location and its prompt waits; it
  // then asks FLOOD times more; at last it goes, with its document. Then as many posts.
  const frame = document.createElement('iframe');
  frame.allow = 'geolocation *';
  frame.src = CHILD;
  await new Promise((r) => { frame.onload = r; document.body.appendChild(frame); });
  await measured('memory-flood', async () => {
    const flooded = new Promise((r) => addEventListener('message', (e) => e.data === 'flooded' && r()));
    frame.contentWindow.postMessage({ count: FLOOD }, '*');
    await flooded;
    await commandDelay();
  });
  await measured('memory-after', async () => {
    frame.remove();
    await commandDelay();
  });
  await measured('memory-posts', () => posts(FLOOD));
}
return result;
