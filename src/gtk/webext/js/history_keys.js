// Alt+Left and Alt+Right that the page left alone go to the host, which moves through the
// history. This runs in a script world of the host's own, which page scripts cannot reach, and
// looks at each key once the page's own listeners have all had it: a key whose default the page
// prevented stays the page's. (The web view never hands unhandled arrow keys to its embedder, so
// the host cannot learn of these the way it learns of its other keys.)
(function (notify) {
  addEventListener(
    'keydown',
    function (event) {
      if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
      var direction = event.key === 'ArrowLeft' ? 'back' : event.key === 'ArrowRight' ? 'forward' : null;
      if (direction === null) return;
      setTimeout(function () {
        if (!event.defaultPrevented) notify(direction);
      }, 0);
    },
    true
  );
});
