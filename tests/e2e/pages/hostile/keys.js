// Calls carrying a wrong invoke key over both transports: none is answered and none runs its
// handler (the `stream` command would send to the page channel); the same calls with this run's
// key are answered, so the test can fail.
const { current, previous } = await keys();
const wrong = {
  madeUp: 'made-up-key-00000000',
  empty: '',
  padded: '=' + current + '=',
  truncated: current.slice(0, 19),
  upperCased: current.toUpperCase() === current ? current.toLowerCase() : current.toUpperCase(),
  previousRun: previous,
};
const streamArgs = (channel) => ({ channel: '__CHANNEL__:' + channel, count: 1, size: 4 });
const out = { message: {}, endpoint: {} };
for (const [name, key] of Object.entries(wrong)) {
  out.message[name] = await rawMessage((channel) => ({ cmd: 'stream', payload: streamArgs(channel), invokeKey: key }));
  out.endpoint[name] = await rawEndpoint('stream', { key, body: JSON.stringify({ channel: '__CHANNEL__:1', count: 1, size: 4 }) });
}
// Padding a header with blanks is undone by the browser before the host sees it; in a message
// nothing undoes it.
out.message.blanks = await rawMessage((channel) => ({ cmd: 'stream', payload: streamArgs(channel), invokeKey: ' ' + current + ' ' }));
out.message.nul = await rawMessage((channel) => ({ cmd: 'stream', payload: streamArgs(channel), invokeKey: current + '\0' }));
out.message.missing = await rawMessage((channel) => ({ cmd: 'stream', payload: streamArgs(channel) }));
out.endpoint.missing = await rawEndpoint('stream', {});
// Controls: the right key is answered on both transports.
out.controlMessage = await rawMessage(() => ({ payload: { value: 'x' }, invokeKey: current }), 60000, 1);
out.controlEndpoint = await rawEndpoint('echo', { key: current, body: '{"value":"x"}' });
return out;
