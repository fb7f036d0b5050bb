// Remote frames inside a local page, over both transports.
const reports = {};
const done = new Promise((resolve) => {
  window.addEventListener('message', (event) => {
    reports[event.data.transport] = { origin: event.origin, ...event.data.report };
    if (Object.keys(reports).length === 2) resolve();
  });
});
const remote = server + '/hostile/';
await frame(remote + 'remote_frame.html');
await frame(remote + 'remote_frame_blocked.html');
await done;
reports.localStillWorks = await B.invoke('echo', { value: 'local' });
return reports;
