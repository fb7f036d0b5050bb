// Wrappers a page installs over everything the bridge's transport could touch (network objects,
// JSON, Object and Array helpers, string methods, promise callbacks) in a window of its own
// origin: each records its arguments in `seen`; `ipcFetches` counts calls fetched from the command
// endpoint. Pasted in front of the scripts that use it.
const seen = [];
let ipcFetches = 0;

function install(realm) {
  const stringify = realm.JSON.stringify;
  const toText = (value) => {
    if (typeof value === 'string') return value;
    try {
      return stringify(value) ?? typeof value;
    } catch (e) {
      return typeof value;
    }
  };
  let recording = false;
  const record = (what, self, args) => {
    if (recording) return;
    recording = true;
    try {
      seen.push(what + ' ' + toText(self) + ' ' + Array.prototype.map.call(args, toText).join(' '));
    } finally {
      recording = false;
    }
  };
  const wrap = (owner, name, label) => {
    const original = owner[name];
    if (typeof original !== 'function') return;
    const wrapper = function (...args) {
      record(label, this, args);
      return new.target ? Reflect.construct(original, args, new.target) : Reflect.apply(original, this, args);
    };
    Object.defineProperty(owner, name, { value: wrapper, writable: true, configurable: true });
  };
  const originalFetch = realm.fetch;
  realm.fetch = function (input, init) {
    // Calls only: the transport's policy probe is an OPTIONS request with no body and no key.
    if (String(input).startsWith('ipc:') && !(init && init.method === 'OPTIONS' && init.body === undefined)) ++ipcFetches;
    record('fetch', null, [input, init && init.headers]);
    return originalFetch.call(this, input, init);
  };
  wrap(realm, 'Request', 'Request');
  wrap(realm, 'Headers', 'Headers');
  for (const m of ['set', 'append', 'get']) wrap(realm.Headers.prototype, m, 'Headers.' + m);
  for (const m of ['open', 'send', 'setRequestHeader']) wrap(realm.XMLHttpRequest.prototype, m, 'XHR.' + m);
  for (const m of ['json', 'text', 'arrayBuffer']) wrap(realm.Response.prototype, m, 'Response.' + m);
  for (const m of ['stringify', 'parse']) wrap(realm.JSON, m, 'JSON.' + m);
  for (const m of ['assign', 'entries', 'create', 'fromEntries', 'defineProperty', 'keys']) wrap(realm.Object, m, 'Object.' + m);
  wrap(realm.Array, 'from', 'Array.from');
  for (const m of ['includes', 'map', 'push']) wrap(realm.Array.prototype, m, 'Array.' + m);
  for (const m of ['slice', 'endsWith', 'toLowerCase', 'concat', 'split']) wrap(realm.String.prototype, m, 'String.' + m);
  for (const m of ['then', 'catch']) wrap(realm.Promise.prototype, m, 'Promise.' + m);
  wrap(realm, 'String', 'String');
  wrap(realm, 'encodeURIComponent', 'encodeURIComponent');
  wrap(realm.TextEncoder.prototype, 'encode', 'TextEncoder.encode');
}
