// Presses on marked elements issue start_dragging (one press) or internal_toggle_maximize (the
// second press of a double click), or nothing. A refused call is unhandled by the drag script,
// which names the command; a granted one just settles.
const B = window.__ORDAVIN_BRIDGE__;
const rejections = [];
window.addEventListener('unhandledrejection', (event) => { rejections.push(event.reason); event.preventDefault(); });
let reachedLaterListener = false;
document.addEventListener('mousedown', () => { reachedLaterListener = true; });
async function press(id, detail, button = 0) {
  rejections.length = 0;
  reachedLaterListener = false;
  const before = B.callbacks.size;
  const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, composed: true, button, detail });
  const notPrevented = document.getElementById(id).dispatchEvent(event);
  const invoked = B.callbacks.size - before === 2;
  // A call settles when both of its callbacks are gone; its unhandled rejection, if any, is
  // reported in a later task.
  for (let waited = 0; invoked && B.callbacks.size !== before && waited < 20000; waited += 10) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  await new Promise((resolve) => setTimeout(resolve, 50));
  return { invoked, prevented: !notPrevented, propagated: reachedLaterListener, rejections: rejections.slice() };
}
return {
  single: await press('bar', 1),
  double: await press('bar', 2),
  triple: await press('bar', 3),
  rightButton: await press('bar', 1, 2),
  childOfTrue: await press('bar-child', 1),
  childOfDeep: await press('deep-child', 1),
  buttonInDeep: await press('deep-button', 1),
  markedButton: await press('marked-button', 1),
  blocked: await press('blocked', 1),
  otherValue: await press('other-child', 1),
  tabbable: await press('tabbable', 1),
  untabbable: await press('untabbable', 1),
  plain: await press('plain', 1),
};
