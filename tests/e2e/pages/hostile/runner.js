// Runs the scripts named by ?script= (files beside this page, separated by commas, pasted
// together) as the body of an async function in this document, with the prelude's helpers, and
// posts {name, report} to the parent.
(async () => {
  const q = new URL(location.href).searchParams;
  const name = q.get('name') || q.get('script');
  const texts = await Promise.all(q.get('script').split(',').map(async (file) => (await fetch(file)).text()));
  const text = texts.join('\n');
  const AsyncFunction = (async () => {}).constructor;
  let report;
  try {
    report = { ok: await new AsyncFunction(text)() };
  } catch (e) {
    report = { error: String(e) };
  }
  window.parent.postMessage({ name, report }, '*');
})();
