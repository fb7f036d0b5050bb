// Helpers every benchmark page script starts with (bench/page_bench.py puts them before it).
const MiB = 1024 * 1024;

// Call options under which a message-port call's result may go through a response channel.
const channelOk = { toIPC: () => ({ customProtocolIpcBlocked: false }) };

// One `size`-byte message over a page channel of `bridge`, parked by the host and fetched over
// the command endpoint; resolves to the length that arrived. Parked messages arrive after their
// fetch, so the end marker may come first: it carries the number of messages to wait for.
function channelFetch(bridge, size) {
  return new Promise((resolve, reject) => {
    let length = -1;
    let received = 0;
    let expected = -1;
    const settle = () => received === expected && resolve(length);
    const id = bridge.transformCallback((m) => {
      if (m.end) {
        expected = m.index;
      } else {
        received += 1;
        length = m.message.byteLength;
      }
      settle();
    });
    bridge.invoke('stream', { channel: '__CHANNEL__:' + id, count: 1, size }).catch(reject);
  });
}
