// A remote frame inside a local page: its calls, and its reach into the local parent, reported to
// the parent. The including tag names the transport the calls are expected to take.
(async (transport) => {
  const B = window.__ORDAVIN_BRIDGE__;
  const result = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
  const report = { hasBridge: !!B };
  report.first = await result(B.invoke('echo', { value: 1 }));
  report.again = await result(B.invoke('plugin:app|version'));
  try {
    report.parentBridge = typeof window.parent.__ORDAVIN_BRIDGE__;
  } catch (e) {
    report.parentBridge = e.name;
  }
  if (window.blocked) report.blocked = window.blocked;
  window.parent.postMessage({ transport, report }, '*');
})(document.currentScript.dataset.transport);
