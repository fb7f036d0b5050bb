// Delivers the command endpoint's answers into the page's callback registry. The web-process
// extension evaluates this in the page world of each document when the document's global object
// is made, before any script of the document runs, and keeps the function it returns for itself:
// no page script holds a reference to it. It reads JSON answers with the page world's JSON.parse
// as it was at that moment, so the page's own objects come back whatever the page later puts in
// JSON.parse's place. One call per answer: the extension crosses into the page world once.
(function () {
  'use strict';
  const parse = JSON.parse;
  const global = globalThis;
  // id: the callback to run; json: whether `value` is JSON text to read, or the value itself (a
  // string, or a buffer of this world). False when the text does not parse (nothing ran).
  return function (id, json, value) {
    let data = value;
    if (json) {
      try {
        data = parse(value);
      } catch (e) {
        return false;
      }
    }
    try {
      const bridge = global['@kBridgeGlobal@'];
      if (bridge !== null && typeof bridge === 'object' && typeof bridge.runCallback === 'function') {
        bridge.runCallback(id, data);
      }
    } catch (e) {
      // A page callback that throws is the page's own failure: the answer was delivered.
    }
    return true;
  };
})();
