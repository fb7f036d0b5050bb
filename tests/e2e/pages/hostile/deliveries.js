// The start-URL page (catch_all.html: it catches whatever the host evaluates in it) holds local
// child frames, one on each transport. What the host sends to one of them reaches that child
// only: not this page, and not the document that replaces the child.
const local = (script, name, page) => runnerUrl(script, name, { base: 'ordavin://localhost/', page });
const tally = (caught) => {
  const counts = {};
  for (const [what] of caught) counts[what] = (counts[what] || 0) + 1;
  return { counts, first: caught.slice(0, 5) };
};
const out = {};
// One after the other: each listener has its own event to itself (the first one's document is
// gone when the second emits the same event).
const listeners = {};
for (const [name, page] of [['endpoint', 'runner.html'], ['messagePort', 'runner_fallback.html']]) {
  const element = listeners[name] = await frame(local('listener.js', name, page));
  out[name] = await reportOf(name, 60000);
  await new Promise((resolve) => { element.onload = resolve; element.src = 'catch_all.html'; });
}
await frame(local('emitter.js', 'emitter'));
out.emitter = await reportOf('emitter', 60000);
// Markers after the probes, then the reading. First a local document learns that no stream is
// still sending (the listeners' long ones): its answer comes after every message they handed
// over. Then this page and each page that replaced a listener make a call over the message port,
// refused, whose answer the host evaluates in that page: evaluations keep their order, so once
// the answers are here, whatever the host sent before them has come that ever will.
await frame(local('quiet.js', 'quiet'));
out.quiet = await reportOf('quiet', 60000);
const { current } = await keys();
const documents = [window, ...Object.values(listeners).map((element) => element.contentWindow)];
const refusals = await Promise.all(documents.map((w) => new Promise((resolve) => {
  const B_ = w.__ORDAVIN_BRIDGE__;
  const answer = (v) => resolve(v);
  w.ipc.postMessage(JSON.stringify({
    cmd: 'plugin:app|version', payload: {}, invokeKey: current, callback: B_.transformCallback(answer, true), error: B_.transformCallback(answer, true),
  }));
})));
out.markers = refusals;
out.caughtHere = tally(window.caught);
out.caughtByNext = Object.fromEntries(Object.entries(listeners).map(([name, element]) =>
  [name, tally(element.contentWindow.caught)]));
return out;
