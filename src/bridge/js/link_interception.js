// A click on a link that asks for a new window and points at a web, mail or telephone address
// goes to the external open instead of the web view.
(function () {
  function install() {
    const body = document.querySelector('body');
    if (!body) return;
    body.addEventListener('click', function (event) {
      let element = event.target;
      while (element && !(element instanceof Element && element.matches('a'))) element = element.parentElement;
      if (!element) return;
      const href = element.href;
      if (typeof href === 'string' && href !== '' &&
          ['http://', 'https://', 'mailto:', 'tel:'].some((prefix) => href.startsWith(prefix)) &&
          element.target === '_blank') {
        window['@kBridgeGlobal@'].invoke('plugin:shell|open', { path: href });
        event.preventDefault();
      }
    });
  }
  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    install();
  } else {
    window.addEventListener('DOMContentLoaded', install, true);
  }
})();
