// The call-routing pattern, deep-frozen.
(function () {
  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name];
      if (value && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window['@kBridgeGlobal@'], '@kPatternProperty@', {
    value: deepFreeze(__VALUE_pattern__)
  });
})();
