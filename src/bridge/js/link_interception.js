// A click on a link that asks for a new window and points at a web, mail or telephone address
// goes to the external open instead of the web view. The DOM functions are taken before any page
// script runs and called on the nodes: the document and a form answer their own members with
// the page's elements of that name (an image named "querySelector", a field named
// "parentElement"), which would stop this script or send its walk round in a circle.
(function () {
  const apply = Reflect.apply;
  const querySelector = Document.prototype.querySelector;
  const addListener = EventTarget.prototype.addEventListener;
  const matches = Element.prototype.matches;
  const parentElement = Object.getOwnPropertyDescriptor(Node.prototype, 'parentElement').get;
  const readyState = Object.getOwnPropertyDescriptor(Document.prototype, 'readyState').get;

  function install() {
    const body = apply(querySelector, document, ['body']);
    if (!body) return;
    apply(addListener, body, ['click', function (event) {
      let element = event.target;
      while (element && !(element instanceof Element && apply(matches, element, ['a']))) {
        element = element instanceof Node ? apply(parentElement, element, []) : null;
      }
      if (!element) return;
      const href = element.href;
      if (typeof href === 'string' && href !== '' &&
          ['http://', 'https://', 'mailto:', 'tel:'].some((prefix) => href.startsWith(prefix)) &&
          element.target === '_blank') {
        window['@kBridgeGlobal@'].invoke('plugin:shell|open', { path: href });
        event.preventDefault();
      }
    }]);
  }
  const state = apply(readyState, document, []);
  if (state === 'complete' || state === 'interactive') {
    install();
  } else {
    apply(addListener, window, ['DOMContentLoaded', install, true]);
  }
})();
