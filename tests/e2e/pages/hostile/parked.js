// Channel data parked for a local document that went away before it could fetch it (park.js):
// no other document gets it, whatever it asks through (its bridge over either transport, raw
// endpoint calls carrying this run's key), and a document that stays gets its own data.
const remote = server + '/hostile/';
const local = 'ordavin://localhost/';
const out = {};
await frame(runnerUrl('park.js', 'stays', { base: local, params: { stay: 1 } }));
out.stays = await reportOf('stays');
// Thieves: the runner page each scans from (scanner.js); none means this page itself.
const thieves = location.protocol === 'ordavin:' ? {
  remoteFrame: { base: remote },
  remoteFrameMessagePort: { base: remote, page: 'runner_fallback.html' },
  remoteFrameRaw: { base: remote, params: { via: 'raw' } },
  localFrame: { base: local },
  localFrameRaw: { base: local, params: { via: 'raw' } },
} : { startPage: null };
out.parked = {};
for (const [name, runner] of Object.entries(thieves)) {
  await frame(runnerUrl('park.js', 'park-' + name, { base: local }));
  out.parked[name] = await reportOf('park-' + name);
  if (runner) {
    await frame(runnerUrl('scanner.js,scan.js', name, runner));
    out[name] = await reportOf(name, 60000);
  } else {
    out[name] = { ok: await scanAll('bridge') };
  }
}
return out;
