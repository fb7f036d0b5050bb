// Calls over this page's transport, made in one turn and in jobs queued between them, reach the
// host in the order they were made. Each names a command that does not exist, which the host
// refuses as it reads the call, and the answers come back in the order they were sent: so the
// order in which the calls settle is the order the host read them in.
const B = window.__ORDAVIN_BRIDGE__;
await B.invoke('plugin:app|version');  // on the message-port page, this moves the document off the endpoint
const settled = [];
const made = [];
const pending = [];
const call = (name) => {
  made.push(name);
  pending.push(B.invoke(`order_${name}`).catch((error) => settled.push(String(error).replace(/^Command order_(\w+) not found$/, '$1'))));
};
call('a');
queueMicrotask(() => {
  call('d');
  queueMicrotask(() => call('f'));
  call('e');
});
call('b');
Promise.resolve().then(() => call('g'));
call('c');
await new Promise((resolve) => setTimeout(resolve, 0));
call('h');
await Promise.all(pending);
return { made, settled, endpointBlocked: (window.blockedConnections || []).length > 0 };
