// From a remote page: every call but the channel fetch is refused.
const B = window.__ORDAVIN_BRIDGE__;
const settle = (p) => p.then((value) => ({ ok: value }), (error) => ({ error }));
const names = ['plugin:app|version', 'plugin:window|title', 'plugin:path|join', 'plugin:window|internal_toggle_maximize',
               'plugin:tray|new', 'plugin:shell|open', 'echo', 'my_own_command', 'plugin:__CHANNEL_STORE__|fetch'];
const out = { marker: window.isOrdavin === true, hasBridge: !!B };
for (const name of names) out[name] = await settle(B.invoke(name, {}));
return out;
