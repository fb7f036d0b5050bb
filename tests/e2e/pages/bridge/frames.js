// Child frames: a same-origin frame gets its own scripts; a frame whose endpoint is blocked moves
// to the fallback and its calls still resolve; a remote frame is refused over both transports.
const remote = new URL(location.href).searchParams.get('remote');
const load = (src) => new Promise((resolve) => {
  const frame = document.createElement('iframe');
  frame.onload = () => resolve(frame);
  frame.src = src;
  document.body.appendChild(frame);
});
const reports = {};
const waiting = new Promise((resolve) => {
  window.addEventListener('message', (event) => {
    reports[event.data.from] = event.data.report;
    if (Object.keys(reports).length === 2) resolve();
  });
});
const out = {};
const same = await load('fallback.html?same');
const child = same.contentWindow.__ORDAVIN_BRIDGE__;
out.childHasOwnBridge = !!child && child !== window.__ORDAVIN_BRIDGE__ && same.contentWindow.isOrdavin === true;
out.childMetadata = child.metadata;
out.childFirst = await child.invoke('plugin:app|version');
out.childSecond = await child.invoke('plugin:path|join', { paths: ['x', 'y'] });
out.childBlocked = same.contentWindow.blockedConnections.slice();
out.childRefused = await child.invoke('plugin:window|set_title', { value: 't' }).catch((e) => e);
out.parentStillOnEndpoint = await window.__ORDAVIN_BRIDGE__.invoke('plugin:app|version');
await load(remote + '/remote_frame.html');
await load(remote + '/remote_frame_fallback.html');
await waiting;
out.remote = reports;
return out;
