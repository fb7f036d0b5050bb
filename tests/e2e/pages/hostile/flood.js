// A remote page keeps eight 64 MiB calls in flight at once: each is refused (by the access
// check, or because the endpoint will not hold more than 256 MiB of bodies at a time), the host
// holds a bounded amount, and answers a normal call afterwards.
const value = 'a'.repeat(64 * 1024 * 1024 - 12);
const results = await Promise.allSettled(Array.from({ length: 8 }, () => B.invoke('echo', { value })));
const reasons = {};
for (const r of results) reasons[r.status + ': ' + r.reason] = (reasons[r.status + ': ' + r.reason] || 0) + 1;
return { reasons, after: await settle(B.invoke('plugin:app|version')) };
