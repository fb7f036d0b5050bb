// A local document's marker: answers once no stream is still sending. The answer comes from a
// worker, after every message those streams handed over.
for (const end = Date.now() + 60000; Date.now() < end; await sleep(20)) {
  if (await B.invoke('streams_in_flight') === 0) return 'quiet';
}
throw new Error('the streams never ended');
