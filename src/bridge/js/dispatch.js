// Routes a call message to the transport.
(function () {
  const isolationOrigin = __VALUE_isolation_origin__;
  void isolationOrigin;
  const bridge = window['@kBridgeGlobal@'];
  Object.defineProperty(bridge, 'ipc', {
    value: Object.freeze((message) => {
      const pattern = bridge['@kPatternProperty@'].pattern;
      if (pattern === 'brownfield') {
        bridge.postMessage(message);
      } else {
        console.error('the page bridge has an unknown pattern: ' + pattern);
      }
    })
  });
})();
