// Put by the benchmark into the transport's script world of the main frame, beside the keyed
// half: the floor of a request made from that world. On each "ordavin-bench-keyed" event it
// times one batch of POSTs, one after the other or all at once (data-keyed-at-once), with the headers the page's own raw POST floor sends (a
// call's headers but not its key; the endpoint reads the body and refuses), and leaves the batch's
// milliseconds in the root element's data-keyed-ms before firing "ordavin-bench-keyed-done". With
// data-keyed-read, each answer is read as the keyed half reads one (its result header, its content
// type, its text) rather than as bytes: the least any call over the endpoint pays in this world.
// The two worlds share the document and its events, nothing else: the page passes the count and
// the headers (as JSON) in the root element's data-keyed-count and data-keyed-headers.
(function () {
  'use strict';
  const send = fetch.bind(globalThis);
  document.addEventListener('ordavin-bench-keyed', async () => {
    const root = document.documentElement;
    const count = Number(root.dataset.keyedCount);
    const headers = JSON.parse(root.dataset.keyedHeaders);
    const read = root.dataset.keyedRead === 'true';
    const post = () => send('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST', headers: headers, body: '{}' })
      .then((r) => {
        if (!read) return r.arrayBuffer();
        const answered = r.headers.get('Ordavin-Response') === 'ok';
        const type = (r.headers.get('Content-Type') || '').split(',')[0];
        return r.text().then((text) => [answered, type, text]);
      });
    const t0 = performance.now();
    if (root.dataset.keyedAtOnce === 'true') {
      await Promise.all(Array.from({ length: count }, post));
    } else {
      for (let i = 0; i < count; i++) await post();
    }
    root.dataset.keyedMs = String(performance.now() - t0);
    document.dispatchEvent(new Event('ordavin-bench-keyed-done'));
  });
})();
