// Pasted in front of every eval script of the hostile-input tests.
const B = window.__ORDAVIN_BRIDGE__;
const server = new URL(location.href).searchParams.get('server');
// {ok: value} | {error: value} | 'pending' (nothing within `ms`: generous by default, for calls
// that must be answered; a case where no answer is an outcome too passes a short time).
const settle = (promise, ms = 60000) => Promise.race([
  Promise.resolve(promise).then((ok) => ({ ok }), (error) => ({ error })),
  new Promise((resolve) => setTimeout(() => resolve('pending'), ms)),
]);
const frame = (src) => new Promise((resolve) => {
  const element = document.createElement('iframe');
  element.onload = () => resolve(element);
  element.src = src;
  document.body.appendChild(element);
});
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = async (test, ms = 60000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (test()) return true;
  return false;
};
// The keys the test read from the host's memory (this run's and an earlier run's).
const keys = async () => {
  for (;;) {
    const response = await fetch(server + '/keys').catch(() => null);
    if (response && response.ok) return response.json();
    await sleep(100);
  }
};
// A raw call to the command endpoint, headers chosen by the page.
const rawEndpoint = async (path, { key, body = '{}', type = 'application/json', callback = '1', error = '2', headers: extra = {} } = {}) => {
  const headers = { ...extra, 'Content-Type': type, 'Ordavin-Callback': callback, 'Ordavin-Error': error };
  if (key !== undefined) headers['Ordavin-Invoke-Key'] = key;
  const response = await fetch('ipc://localhost/' + path, { method: 'POST', headers, body });
  const bytes = await response.arrayBuffer();
  const text = new TextDecoder().decode(bytes);
  return { status: response.status, response: response.headers.get('Ordavin-Response'), size: bytes.byteLength,
           text: text.length > 300 ? text.slice(0, 300) : text };
};
// A raw fallback message; resolves with what its callbacks (and channel) received within `ms`,
// or as soon as `answers` answers (callback or error) have come.
const rawMessage = (fields, ms = 1500, answers = 0) => new Promise((resolve) => {
  const got = { callback: [], error: [], channel: [] };
  const take = (list) => (v) => {
    list.push(v);
    if (answers && got.callback.length + got.error.length >= answers) resolve(got);
  };
  const callback = B.transformCallback(take(got.callback), true);
  const error = B.transformCallback(take(got.error), true);
  const channel = B.transformCallback((v) => got.channel.push(v), false);
  const message = { cmd: 'echo', callback, error, payload: {}, ...fields(channel) };
  window.ipc.postMessage(typeof message.text === 'string' ? message.text : JSON.stringify(message));
  setTimeout(() => resolve(got), ms);
});
// What child documents (runner.html) report to this one, by name.
const runnerReports = {};
window.addEventListener('message', (event) => {
  if (event.data && typeof event.data.name === 'string') runnerReports[event.data.name] = event.data.report;
});
const reportOf = async (name, ms = 60000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (name in runnerReports) return runnerReports[name];
  return 'no report';
};
// A runner page (runner.html, or runner_fallback.html with the endpoint blocked) running
// `script` under `name`, at `base` (this page's folder by default).
const runnerUrl = (script, name, { base = '', page = 'runner.html', params = {} } = {}) => {
  const url = new URL(base + page, location.href);
  url.search = new URLSearchParams({ script, name, server, ...params }).toString();
  return url.href;
};
