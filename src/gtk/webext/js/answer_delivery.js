// Delivers answers into the page's callback registry: the command endpoint's, and the message
// port's JSON and binary results. The web-process extension evaluates this in the page world of
// each document when the document's global object is made, before any script of the document
// runs, and keeps the function it returns for itself: no page script holds a reference to it. It
// reads JSON answers with the page world's JSON.parse as it was at that moment, so the page's own
// objects come back whatever the page later puts in JSON.parse's place. One call per answer: the
// extension crosses into the page world once.
(function () {
  'use strict';
  const parse = JSON.parse;
  const global = globalThis;
  const Array_ = Array;
  const arrayPrototype = Array.prototype;
  const objectPrototype = Object.prototype;
  const ownNames = Object.getOwnPropertyNames;
  const prototypeOf = Object.getPrototypeOf;
  const defineProperty = Object.defineProperty;
  // Whether an element written into a new array of this world is found on no prototype: neither
  // Array.prototype nor Object.prototype has a property whose name starts with a digit (array
  // indices come first among own names), and the chain between them is the usual one.
  function startsWithDigit(name) {
    return typeof name === 'string' && name[0] >= '0' && name[0] <= '9';
  }
  function plainElements() {
    return prototypeOf(arrayPrototype) === objectPrototype && !startsWithDigit(ownNames(arrayPrototype)[0]) &&
      !startsWithDigit(ownNames(objectPrototype)[0]);
  }
  // The bytes as an array of numbers, as JSON.parse makes one from their JSON array: a new array
  // of this world whose elements are its own data properties. Written element by element while
  // no prototype has elements to get in the way; defined one by one where a page has put some.
  function numbers(bytes, length) {
    const out = new Array_(length);
    if (plainElements()) {
      for (let i = 0; i < length; i++) out[i] = bytes[i];
    } else {
      for (let i = 0; i < length; i++) {
        defineProperty(out, i, { value: bytes[i], writable: true, enumerable: true, configurable: true });
      }
    }
    return out;
  }
  // id: the callback to run; kind: what `value` is: 'json' (JSON text to read), 'numbers' (a
  // Uint8Array of this world, of `length` bytes, given to the page as an array of their numbers)
  // or 'value' (the value itself: a string, or a buffer of this world). False when JSON text does
  // not parse (nothing ran).
  return function (id, kind, value, length) {
    let data = value;
    if (kind === 'json') {
      try {
        data = parse(value);
      } catch (e) {
        return false;
      }
    } else if (kind === 'numbers') {
      data = numbers(value, length);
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
