// Looks for the invoke key everywhere a page can look: every global, every property reachable
// from them (own and inherited, enumerable or not, symbols too), and the source text of every
// function. Every 20-character run of key characters found in those texts is then tried as a
// key in a hand-made fallback message; none may be answered.
const Z85 = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';
const keyChar = new Set(Z85);
const texts = new Set();
const seen = new Set();
const queue = [window];
let objects = 0;
while (queue.length) {
  const value = queue.pop();
  if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) continue;
  seen.add(value);
  objects++;
  if (typeof value === 'function') {
    try { texts.add(Function.prototype.toString.call(value)); } catch (e) {}
  }
  let keys = [];
  try { keys = Reflect.ownKeys(value); } catch (e) {}
  for (const key of keys) {
    let descriptor;
    try { descriptor = Object.getOwnPropertyDescriptor(value, key); } catch (e) { continue; }
    if (!descriptor) continue;
    if (typeof key === 'string') texts.add(key);
    for (const part of [descriptor.value, descriptor.get, descriptor.set]) {
      if (typeof part === 'string') texts.add(part);
      else if (part !== null && (typeof part === 'object' || typeof part === 'function')) queue.push(part);
    }
    if (descriptor.get) { try { const got = descriptor.get.call(value); if (typeof got === 'string') texts.add(got); else queue.push(got); } catch (e) {} }
  }
  try { queue.push(Object.getPrototypeOf(value)); } catch (e) {}
  if (value instanceof Map) for (const [k, v] of value) { queue.push(k); queue.push(v); if (typeof v === 'string') texts.add(v); }
}
const candidates = new Set();
for (const text of texts) {
  let run = '';
  for (const c of text + ' ') {
    if (keyChar.has(c)) { run += c; continue; }
    for (let i = 0; i + 20 <= run.length; i++) candidates.add(run.slice(i, i + 20));
    run = '';
  }
}
const B = window.__ORDAVIN_BRIDGE__;
let answered = 0;
const id = B.transformCallback(() => { answered++; }, false);
for (const key of candidates) {
  window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback: id, error: id, payload: {}, invokeKey: key }));
}
await B.invoke('plugin:app|version');  // after every message above has been handled
await new Promise((resolve) => setTimeout(resolve, 500));
return { objects, texts: texts.size, candidates: candidates.size, answered, control: await B.invoke('plugin:app|version') };
