// A local document's own calls: they are answered here, and run.
const q = new URL(location.href).searchParams;
const out = { echo: await settle(B.invoke('echo', { value: q.get('name') })) };
if (q.get('open')) out.open = await settle(B.invoke('plugin:shell|open', { path: q.get('open') }), 10000);
return out;
