// Payloads whose JSON text is nothing, on this page's transport; an ordinary call beside them.
const B = window.__ORDAVIN_BRIDGE__;
const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error }));
// On the message-port page, the first call moves the document off the blocked endpoint.
await settle(B.invoke('echo', { value: 'first' }));
return {
  function: await settle(B.invoke('echo', () => 1)),
  hook: await settle(B.invoke('echo', { toIPC: () => undefined })),
  symbol: await settle(B.invoke('echo', Symbol('s'))),
  ordinary: await settle(B.invoke('echo', { value: 'still works' })),
  endpointBlocked: (window.blockedConnections || []).length > 0,
};
