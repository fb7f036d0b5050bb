// Alt+Left and Alt+Right, and the mouse's back and forward buttons, that the page left alone go
// to the host, which moves through the history. This runs in a script world of the host's own,
// which page scripts cannot reach, and looks at each key or click once the page's own listeners
// have all had it: one whose default the page prevented stays the page's. (The web view never
// hands unhandled arrow keys to its embedder, so the host cannot learn of these the way it learns
// of its other keys.)
//
// The web view gives the page the back and forward buttons (X buttons 8 and 9) as presses of
// button 0 with no button held, which no real left-button press is; which of the two it was the
// host knows from the button itself. Each such press ends with a report, taken or not, so that
// the host pairs every report with its own record of the button.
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
  var press = null;  // the history button's mousedown, until its mouseup
  addEventListener(
    'mousedown',
    function (event) {
      if (event.isTrusted && event.button === 0 && (event.buttons & 1) === 0) press = event;
    },
    true
  );
  addEventListener(
    'mouseup',
    function (event) {
      if (!event.isTrusted || press === null || event.button !== 0) return;
      var down = press;
      press = null;
      setTimeout(function () {
        notify(down.defaultPrevented || event.defaultPrevented ? 'button-taken' : 'button-left');
      }, 0);
    },
    true
  );
});
