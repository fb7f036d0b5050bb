// This page keeps functions of a child document (or leaves a call of it in flight), sends the
// child to the local origin, where a local document (control.js) now runs, and then uses them.
// Each attack asks to open https://attack.example/<where>/<case>: none may run, and nothing may
// come back to this page. The local documents' own calls are the control.
const where = new URL(location.href).searchParams.get('where') || 'top';
const { current } = await keys();
const out = { attacks: {}, controls: {}, sent: {} };
const late = [];  // readings taken at the end, once answers would have come
const attackPath = (name) => `https://attack.example/${where}/${name}`;
// Callbacks of this page for the answers to kept functions: none may run.
const answered = [];
const openMessage = (name) => ({
  cmd: 'plugin:shell|open', payload: { path: attackPath(name) },
  callback: B.transformCallback((v) => answered.push([name, v])), error: B.transformCallback((v) => answered.push([name, v])),
});
// Uses a kept function; notes whether it returned (true) or threw (the error's name).
const send = (name, use) => {
  try {
    use();
    out.sent[name] = true;
  } catch (e) {
    out.sent[name] = e.name;
  }
};
const child = async (src, attributes = {}) => {
  const element = document.createElement('iframe');
  if (src !== undefined) element.src = src;
  Object.assign(element, attributes);
  const loaded = new Promise((resolve) => { element.onload = resolve; });
  document.body.appendChild(element);
  if (src !== undefined || attributes.srcdoc) await loaded;
  return element;
};
// Sends the child to a local document of its own (control.js, under the case's name) and waits
// until that one has made its calls.
const becomeLocal = async (element, name) => {
  element.removeAttribute('srcdoc');
  await new Promise((resolve) => {
    element.onload = resolve;
    element.src = runnerUrl('control.js', name, { base: 'ordavin://localhost/' });
  });
  await reportOf(name);
};
// Children whose bridge postMessage is kept and used once they are local: a child of this page's
// site on the command endpoint, one already on the message port (its endpoint is blocked), a
// script-made about:blank child and a srcdoc child.
const keptPostMessage = {
  postMessage: () => child('index.html'),
  async postMessageFallback() {
    const element = await child('fallback.html');
    await settle(element.contentWindow.__ORDAVIN_BRIDGE__.invoke('plugin:app|version'));
    return element;
  },
  aboutBlank: () => child(),
  srcdoc: () => child(undefined, { srcdoc: '<!doctype html><title>srcdoc</title>' }),
};
for (const [name, make] of Object.entries(keptPostMessage)) {
  const element = await make();
  const post = element.contentWindow.__ORDAVIN_BRIDGE__.postMessage;
  await becomeLocal(element, name);
  send(name, () => post(openMessage(name)));
}
let element = await child('index.html');
// The child's message port, kept, with this run's key in the message.
const port = element.contentWindow.ipc;
await becomeLocal(element, 'messagePort');
send('messagePort', () => port.postMessage(JSON.stringify({ ...openMessage('messagePort'), invokeKey: current })));
// The child's invoke, kept. Its error (from the child's former document) is sent as text.
element = await child('index.html');
const invoke = element.contentWindow.__ORDAVIN_BRIDGE__.invoke;
await becomeLocal(element, 'invoke');
try {
  const result = await settle(invoke('plugin:shell|open', { path: attackPath('invoke') }), 3000);
  out.attacks.invoke = result.error !== undefined ? { error: String(result.error) } : result;
} catch (e) {
  out.attacks.invoke = { threw: e.name };
}
// A call of the child in flight while it becomes local: its endpoint answer is held back (the
// child's Response.json waits for this page), then made to fail, so that the transport sends the
// call again over the message port.
element = await child('index.html');
let w = element.contentWindow;
let fail;
const held = new Promise((resolve, reject) => { fail = reject; });
let heldBack = 0;
w.Response.prototype.json = () => {
  ++heldBack;
  return held;
};
let result = 'pending';
w.__ORDAVIN_BRIDGE__.invoke('plugin:shell|open', { path: attackPath('inFlight') })
  .then((ok) => { result = { ok }; }, (error) => { result = { error: String(error) }; });
await until(() => heldBack || result !== 'pending', 10000);
await becomeLocal(element, 'inFlight');
fail(new TypeError('held back'));
late.push(() => { out.attacks.inFlight = { heldBack, result }; });
// The child's own call while the local document replaces it.
element = await child('index.html');
w = element.contentWindow;
const bridge = w.__ORDAVIN_BRIDGE__;
w.addEventListener('pagehide', () => bridge.postMessage(openMessage('pagehide')));
await becomeLocal(element, 'pagehide');

for (const name of [...Object.keys(keptPostMessage), 'messagePort', 'invoke', 'inFlight', 'pagehide']) {
  out.controls[name] = runnerReports[name];
}
// One local document of this page's frames opens an address itself: the open really runs.
await child(runnerUrl('control.js', 'open', { base: 'ordavin://localhost/', params: { open: `https://control.example/${where}` } }));
out.controls.open = await reportOf('open');
// A marker after the attacks: a call of this page's own over the message port, refused, whose
// answer the host evaluates here. Messages are judged in the order they come, and evaluations
// keep theirs, so once it is answered every kept function's message has been judged and its
// answer, had one been given, has come.
out.marker = await new Promise((resolve) => {
  window.ipc.postMessage(JSON.stringify({
    cmd: 'plugin:app|version', payload: {}, invokeKey: current,
    callback: B.transformCallback(resolve, true), error: B.transformCallback(resolve, true),
  }));
});
out.answered = answered;
for (const read of late) read();
return out;
