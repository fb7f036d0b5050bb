// Clicks every link of links.html and calls the external open directly; run as the body of an
// async function. Returns what the page saw.
const bridge = window.__ORDAVIN_BRIDGE__;
const start = location.href;
const rejections = [];
window.addEventListener('unhandledrejection', (event) => {
  rejections.push(event.reason);
  event.preventDefault();
});

// Whether the default action was suppressed by the time the click reached the window. Links
// that would take this page elsewhere are then stopped here, after the interception had its say.
const prevented = {};
const wouldNavigate = new Set(['none', 'self', 'top']);
window.addEventListener('click', (event) => {
  const link = event.target.closest('a');
  prevented[link.id] = event.defaultPrevented;
  if (wouldNavigate.has(link.id)) event.preventDefault();
});

function click(id) {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, view: window });
  document.getElementById(id).dispatchEvent(event);
  return event.defaultPrevented;
}

for (const id of ['blank', 'deep', 'mail', 'plus', 'none', 'self', 'top', 'upper', 'mixed', 'spaced', 'ftp',
                  'nohref']) {
  click(id);
}
// The page's own handler stops the click inside the link: the interception never sees it.
prevented.stopped = click('stopper');

async function settle(promise) {
  try {
    return { ok: await promise };
  } catch (error) {
    return { error };
  }
}
const open = (args) => settle(bridge.invoke('plugin:shell|open', args));
const calls = {
  direct: await open({ path: 'https://ab.example/direct' }),
  withNull: await open({ path: 'https://ab.example/with-null', with: null }),
  firefox: await open({ path: 'https://ab.example/p q"r', with: 'FireFox' }),
  chrome: await open({ path: 'mailto:someone@example.com?subject=a b', with: 'Google Chrome' }),
  missingProgram: await open({ path: 'https://ab.example/x', with: 'chromium' }),
  noHandler: await open({ path: 'tel:5550100' }),
  unknownProgram: await open({ path: 'https://ab.example/x', with: 'Netscape' }),
  wrongWith: await open({ path: 'https://ab.example/x', with: 5 }),
  missingPath: await open({}),
  wrongPath: await open({ path: ['https://ab.example/x'] }),
  file: await open({ path: 'file:///etc/passwd' }),
  plus: await open({ path: 'tel:+15550100', with: 'firefox' }),
  execute: await settle(bridge.invoke('plugin:shell|execute', { program: 'sh', args: [] })),
  spawn: await settle(bridge.invoke('plugin:shell|spawn', { program: 'sh', args: [] })),
  stdinWrite: await settle(bridge.invoke('plugin:shell|stdin_write', { pid: 1, buffer: 'x' })),
  kill: await settle(bridge.invoke('plugin:shell|kill', { pid: 1 })),
};

// Unhandled rejections are reported once the link opens' answers are in: as many as the test
// expects (?rejections=N), or whatever came within a minute.
const expected = Number(new URL(location.href).searchParams.get('rejections'));
for (const end = Date.now() + 60000; rejections.length < expected && Date.now() < end;) {
  await new Promise((resolve) => setTimeout(resolve, 20));
}
return { prevented, rejections, calls, stayed: location.href === start };
