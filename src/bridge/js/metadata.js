// The labels of this page's window and web view.
Object.defineProperty(window['@kBridgeGlobal@'], 'metadata', {
  value: {
    currentWindow: { label: __RAW_window_label__ },
    currentWebview: { label: __RAW_webview_label__ }
  }
});
