// Slow calls in flight for the pending-call tests: ?count=N calls of the `sleep` test command,
// ?ms=M each, over the page's transport. Once the host has taken them all the page names itself
// "pending"; a press of a mouse button then makes it close itself.
(async () => {
  const query = new URLSearchParams(location.search);
  const B = window.__ORDAVIN_BRIDGE__;
  await B.invoke('echo', { value: 0 }).catch(() => {});  // settles the transport (the message port where blocked)
  for (let i = 0; i < Number(query.get('count')); i++) B.invoke('sleep', { ms: Number(query.get('ms')) }).catch(() => {});
  await B.invoke('echo', { value: 1 });  // taken after the calls above
  document.addEventListener('mousedown', () => window.close());
  document.title = 'pending';
})();
