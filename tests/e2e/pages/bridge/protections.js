// Overwriting the bridge's members fails, silently in sloppy code and with a TypeError in
// strict code; deleting them fails too.
const B = window.__ORDAVIN_BRIDGE__;
const originals = { invoke: B.invoke, ipc: B.ipc, metadata: B.metadata, callbacks: B.callbacks,
                    marker: window.isOrdavin, bridge: window.__ORDAVIN_BRIDGE__, port: window.ipc };
const strictThrows = (f) => { try { f(); return false; } catch (e) { return e instanceof TypeError; } };
const out = {};
out.sloppy = Function(`
  const B = window.__ORDAVIN_BRIDGE__;
  B.invoke = 1; B.ipc = 2; B.metadata = 3; B.callbacks = 4; window.isOrdavin = false;
  window.__ORDAVIN_BRIDGE__ = {}; window.ipc = null;
  return [delete B.invoke, delete B.ipc, delete B.metadata, delete B.callbacks, delete window.isOrdavin];
`)();
out.strict = {
  invoke: strictThrows(() => { 'use strict'; B.invoke = () => 0; }),
  ipc: strictThrows(() => { 'use strict'; B.ipc = () => 0; }),
  metadata: strictThrows(() => { 'use strict'; B.metadata = {}; }),
  callbacks: strictThrows(() => { 'use strict'; B.callbacks = new Map(); }),
  marker: strictThrows(() => { 'use strict'; window.isOrdavin = false; }),
  redefine: strictThrows(() => Object.defineProperty(B, 'invoke', { value: () => 0 })),
};
out.unchanged = B.invoke === originals.invoke && B.ipc === originals.ipc && B.metadata === originals.metadata &&
  B.callbacks === originals.callbacks && window.isOrdavin === true && window.__ORDAVIN_BRIDGE__ === originals.bridge &&
  window.ipc === originals.port;
out.enumerable = Object.keys(B);
out.stillWorks = await B.invoke('plugin:app|version');
return out;
