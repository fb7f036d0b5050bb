// A hand-made fallback message with a made-up key gets no answer at all.
const B = window.__ORDAVIN_BRIDGE__;
let answered = false;
const id = B.transformCallback(() => { answered = true; }, true);
window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback: id, error: id, payload: {},
                                        invokeKey: 'made-up-key-00000000' }));
await B.invoke('plugin:app|version');
await new Promise((resolve) => setTimeout(resolve, 500));
return { answered };
