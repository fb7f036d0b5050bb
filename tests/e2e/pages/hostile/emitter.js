// A local child frame listens for the event that the replaced listener (listener.js) also
// listened for, and emits it: it comes back here.
const got = [];
await B.invoke('plugin:event|listen', {
  event: 'hostile/later', target: { kind: 'Any' }, handler: B.transformCallback((e) => got.push(e.payload)),
});
await B.invoke('plugin:event|emit', { event: 'hostile/later', payload: 'for-the-emitter' });
await until(() => got.length, 60000);
return got;
