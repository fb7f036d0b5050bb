// This page keeps functions of a child document (or leaves a call of it in flight), sends the
// child to the local origin, where a local document (control.js) now runs, and then uses them.
// Each attack asks to open https://attack.example/<where>/<case>: none may run, and nothing may
// come back to this page. The local documents' own calls are the control.
const where = new URL(location.href).searchParams.get('where') || 'top';
const { current } = await keys();
const out = { attacks: {}, controls: {}, sent: {} };
const late = [];  // readings taken at the end, once answers would have come
const attackPath = (name) => `https://attack.example/${where}/${name}`;
const openMessage = (name, callback, error) =>
  ({ cmd: 'plugin:shell|open', callback, error, payload: { path: attackPath(name) } });
// Callbacks of this page for the answers of kept functions: none may run.
const answered = [];
const mine = (name) => [B.transformCallback((v) => answered.push([name, v])), B.transformCallback((v) => answered.push([name, v]))];
// Uses a kept function; notes whether it returned (true) or threw (the error's name).
const send = (name, use) => {
  try {
    use();
    out.sent[name] = true;
  } catch (e) {
    out.sent[name] = e.name;
  }
};
const local = (name, params = {}) => runnerUrl('control.js', name, { base: 'ordavin://localhost/', params });
const load = (element, src) => new Promise((resolve) => { element.onload = resolve; element.src = src; });
const child = async (src) => {
  const element = document.createElement('iframe');
  if (src !== undefined) element.src = src;
  const loaded = new Promise((resolve) => { element.onload = resolve; });
  document.body.appendChild(element);
  if (src !== undefined) await loaded;
  return element;
};
const cases = {
  // The child's bridge postMessage, kept, used after the child became local.
  async postMessage(name) {
    const element = await child('index.html');
    const post = element.contentWindow.__ORDAVIN_BRIDGE__.postMessage;
    await load(element, local(name));
    await reportOf(name);
    send(name, () => post(openMessage(name, ...mine(name))));
  },
  // The same from a child already on the message port (its endpoint is blocked).
  async postMessageFallback(name) {
    const element = await child('fallback.html');
    const bridge = element.contentWindow.__ORDAVIN_BRIDGE__;
    await settle(bridge.invoke('plugin:app|version'));
    const post = bridge.postMessage;
    await load(element, local(name));
    await reportOf(name);
    send(name, () => post(openMessage(name, ...mine(name))));
  },
  // The child's message port, kept, with this run's key in the message.
  async messagePort(name) {
    const element = await child('index.html');
    const port = element.contentWindow.ipc;
    await load(element, local(name));
    await reportOf(name);
    send(name, () => port.postMessage(JSON.stringify({ ...openMessage(name, ...mine(name)), invokeKey: current })));
  },
  // The child's invoke, kept.
  async invoke(name) {
    const element = await child('index.html');
    const invoke = element.contentWindow.__ORDAVIN_BRIDGE__.invoke;
    await load(element, local(name));
    await reportOf(name);
    let result;
    try {
      result = await settle(invoke('plugin:shell|open', { path: attackPath(name) }));
    } catch (e) {
      result = { threw: e.name };
    }
    // Not the value itself: an error of the child's former document does not leave it as JSON.
    out.attacks[name] = result.error !== undefined ? { error: String(result.error) } : result;
  },
  // A call of the child in flight while it becomes local: its endpoint answer is held back
  // (the child's Response.json waits for this page), then made to fail, so that the transport
  // sends the call again over the message port.
  async inFlight(name) {
    const element = await child('index.html');
    const w = element.contentWindow;
    let fail;
    const held = new Promise((resolve, reject) => { fail = reject; });
    let heldBack = 0;
    w.Response.prototype.json = function () { ++heldBack; return held; };
    let result = 'pending';
    w.__ORDAVIN_BRIDGE__.invoke('plugin:shell|open', { path: attackPath(name) })
      .then((ok) => { result = { ok }; }, (error) => { result = { error: String(error) }; });
    await until(() => heldBack || result !== 'pending', 10000);
    await load(element, local(name));
    await reportOf(name);
    fail(new TypeError('held back'));
    late.push(() => { out.attacks[name] = { heldBack, result }; });
  },
  // The child's own call while it is being replaced by the local document.
  async pagehide(name) {
    const element = await child('index.html');
    const w = element.contentWindow;
    const bridge = w.__ORDAVIN_BRIDGE__;
    w.addEventListener('pagehide', () => bridge.postMessage(openMessage(name, ...mine(name))));
    await load(element, local(name));
    await reportOf(name);
  },
  // A script-made about:blank child, and a srcdoc child.
  async aboutBlank(name) {
    const element = await child();
    const post = element.contentWindow.__ORDAVIN_BRIDGE__.postMessage;
    await load(element, local(name));
    await reportOf(name);
    send(name, () => post(openMessage(name, ...mine(name))));
  },
  async srcdoc(name) {
    const element = document.createElement('iframe');
    element.srcdoc = '<!doctype html><title>srcdoc</title>';
    await new Promise((resolve) => { element.onload = resolve; document.body.appendChild(element); });
    const post = element.contentWindow.__ORDAVIN_BRIDGE__.postMessage;
    element.removeAttribute('srcdoc');
    await load(element, local(name));
    await reportOf(name);
    send(name, () => post(openMessage(name, ...mine(name))));
  },
};
for (const [name, run] of Object.entries(cases)) {
  await run(name);
  out.controls[name] = await reportOf(name);
}
// One local document of this page's frames opens an address itself: the open really runs.
await child(local('open', { open: `https://control.example/${where}` }));
out.controls.open = await reportOf('open');
await sleep(1500);  // answers to the kept functions, if any, would have come by now
out.answered = answered;
for (const read of late) read();
return out;
