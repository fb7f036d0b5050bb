// Marked elements act as the window's title bar: a press drags the window, a double press
// toggles maximisation. The element functions are taken before any page script runs: a form
// answers its own members with its fields of that name (a field named "getAttribute").
const apply = Reflect.apply;
const getAttribute = Element.prototype.getAttribute;
const tagName = Object.getOwnPropertyDescriptor(Element.prototype, 'tagName').get;
const attribute = '@kDragRegionAttribute@';
const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const clickableRoles = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

function isClickable(element) {
  if (clickableTags.has(apply(tagName, element, []))) return true;
  const editable = apply(getAttribute, element, ['contenteditable']);
  if (editable !== null && editable !== 'false') return true;
  const tabindex = apply(getAttribute, element, ['tabindex']);
  if (tabindex !== null && tabindex !== '-1') return true;
  const role = apply(getAttribute, element, ['role']);
  return role !== null && clickableRoles.has(role);
}

function isDragRegion(event) {
  const path = event.composedPath();
  const target = path[0];
  for (const entry of path) {
    if (!(entry instanceof HTMLElement)) continue;
    const value = apply(getAttribute, entry, [attribute]);
    if (value === null) {
      if (isClickable(entry)) return false;
      continue;
    }
    if (value === 'false') return false;
    if (value === 'deep') return true;
    if (value === '' || value === 'true') return entry === target;
  }
  return false;
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
  window['@kBridgeGlobal@'].invoke(command);
});
