// Put by the benchmark into the transport's script world of the main frame, beside the keyed
// half: the floor of a request made from that world. On each "ordavin-bench-keyed" event it
// times one batch of sequential POSTs with a call's headers and body but not its key (the endpoint
// reads the body and refuses), as the page's own raw POST floor does, and leaves the batch's
// milliseconds in the root element's data-keyed-ms before firing "ordavin-bench-keyed-done".
// The two worlds share the document and its events, nothing else.
(function () {
  'use strict';
  const send = fetch.bind(globalThis);
  const headers = {
    'Content-Type': 'application/json',
    'Ordavin-Callback': '1234567890',
    'Ordavin-Error': '1234567891',
    'Ordavin-Invoke-Key': 'k'.repeat(20),
    'Ordavin-Document': '12.1.' + 'a'.repeat(64),
  };
  const post = () => send('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST', headers: headers, body: '{}' })
    .then((r) => r.arrayBuffer());
  document.addEventListener('ordavin-bench-keyed', async () => {
    const root = document.documentElement;
    const count = Number(root.dataset.keyedCount);
    const t0 = performance.now();
    for (let i = 0; i < count; i++) await post();
    root.dataset.keyedMs = String(performance.now() - t0);
    document.dispatchEvent(new Event('ordavin-bench-keyed-done'));
  });
})();
