// The start-URL page (catch_all.html: it catches whatever the host evaluates in it) holds local
// child frames. What the host sends to one of them reaches that child only: not this page, and
// not the document that replaces the child.
const local = (script, name) => runnerUrl(script, name, { base: 'ordavin://localhost/' });
const tally = (caught) => {
  const counts = {};
  for (const [what] of caught) counts[what] = (counts[what] || 0) + 1;
  return { counts, first: caught.slice(0, 5) };
};
const out = {};
const listener = await frame(local('listener.js', 'listener'));
out.listener = await reportOf('listener', 30000);
await new Promise((resolve) => { listener.onload = resolve; listener.src = 'catch_all.html'; });
await frame(local('emitter.js', 'emitter'));
out.emitter = await reportOf('emitter', 30000);
await sleep(1000);  // anything still on its way arrives
out.caughtHere = tally(window.caught);
out.caughtByNext = tally(listener.contentWindow.caught);
return out;
