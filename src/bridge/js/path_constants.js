// The platform's path separator and path list delimiter.
Object.defineProperty(window['@kBridgeGlobal@'].plugins, 'path', {
  value: { sep: __VALUE_sep__, delimiter: __VALUE_delimiter__ }
});
