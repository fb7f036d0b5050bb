// A call whose request the engine will not send (a header name no request may carry) is answered
// over the message port, as are the calls after it; the page is told once that it moved.
const B = window.__ORDAVIN_BRIDGE__;
const warnings = [];
const warn = console.warn;
console.warn = (...args) => {
  warnings.push(String(args[0]));
  warn.apply(console, args);
};
const settle = (p) => p.then((value) => ({ ok: value }), (error) => ({ error }));
const out = { warnings };
out.before = await settle(B.invoke('plugin:app|version'));
out.warnedBefore = warnings.length;
out.refused = await settle(B.invoke('plugin:app|version', {}, { headers: { 'not a header name': 'x' } }));
out.after = await settle(B.invoke('plugin:app|name'));
return out;
