// The page replaces fetch and everything else the bridge's transport could touch after the page
// has started with wrappers that record their arguments (wrappers.js), then calls the host over
// both transports. The calls still work, and nothing a wrapper saw holds this run's key.
const { current } = await keys();
const childWindow = (await frame('fallback.html')).contentWindow;
install(window);
install(childWindow);
const out = {};
out.endpoint = await settle(B.invoke('echo', { value: 'x', nested: { a: [1] } }));
out.endpointBytes = await settle(B.invoke('echo', new Uint8Array([1, 2])));
out.message = await settle(childWindow.__ORDAVIN_BRIDGE__.invoke('echo', { value: 'y' }));
out.messageAgain = await settle(childWindow.__ORDAVIN_BRIDGE__.invoke('plugin:app|version'));
out.seenCount = seen.length;
out.sawThen = seen.some((line) => line.startsWith('Promise.then'));
out.keySeen = seen.filter((line) => line.includes(current)).length;
out.ipcFetches = ipcFetches;
return out;
