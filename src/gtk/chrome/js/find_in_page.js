// The find bar's search in the page's main frame: every match of the text highlighted, the
// current one set apart, and its place among them told back ("2 of 7"). It runs in a script world
// of the host's own, so the page's scripts cannot reach its state; the highlights are the
// document's custom highlights, painted by the host's style sheet (find_bar.cpp). Called with `op` ("search", "next", "previous", "clear") and
// `text`; answers { count, more, index } (index 0: no current match).
const find = (globalThis.__ordavinFind ??= (() => {
  const kMaxMatches = 1000;
  const kAll = 'ordavin-find-match';
  const kCurrent = 'ordavin-find-current';
  const kSkipped = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'TEXTAREA', 'SELECT', 'OPTION']);
  const state = { text: '', ranges: [], more: false, current: -1 };

  const escape = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

  // Text nodes the user sees, in document order, with the text they make: runs inside one
  // block join up (a match may cross inline elements), different blocks are kept apart.
  const collect = (text) => {
    const root = document.body || document.documentElement;
    if (!root || !text) return { ranges: [], more: false };
    const visible = new Map();
    const blocks = new Map();
    const isVisible = (element) => {
      if (!visible.has(element)) {
        let shown = !kSkipped.has(element.tagName);
        if (shown) {
          shown = typeof element.checkVisibility === 'function'
            ? element.checkVisibility({ visibilityProperty: true })
            : element.getClientRects().length > 0;
        }
        visible.set(element, shown);
      }
      return visible.get(element);
    };
    const blockOf = (element) => {
      let at = element;
      while (at && at !== root) {
        if (!blocks.has(at)) {
          const display = getComputedStyle(at).display;
          blocks.set(at, !(display.startsWith('inline') || display === 'contents'));
        }
        if (blocks.get(at)) return at;
        at = at.parentElement;
      }
      return root;
    };
    const nodes = [];
    const starts = [];
    let joined = '';
    let lastBlock = null;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent || node.data.length === 0 || !isVisible(parent)) continue;
      const block = blockOf(parent);
      if (lastBlock !== null && block !== lastBlock) joined += '\n';
      lastBlock = block;
      nodes.push(node);
      starts.push(joined.length);
      joined += node.data;
    }
    // The node and offset of a place in the joined text (a place between nodes belongs to the
    // earlier one's end when it ends a match, to the later one's start when it starts one).
    const locate = (place, ending) => {
      let low = 0;
      let high = nodes.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        const start = starts[middle];
        if (start < place || (!ending && start === place)) low = middle;
        else high = middle - 1;
      }
      return [nodes[low], Math.min(Math.max(place - starts[low], 0), nodes[low].data.length)];
    };
    const pattern = new RegExp(escape(text), 'giu');
    const ranges = [];
    let more = false;
    for (const match of joined.matchAll(pattern)) {
      if (ranges.length === kMaxMatches) {
        more = true;
        break;
      }
      const range = document.createRange();
      range.setStart(...locate(match.index, false));
      range.setEnd(...locate(match.index + match[0].length, true));
      ranges.push(range);
    }
    return { ranges, more };
  };

  const paint = () => {
    if (typeof CSS === 'undefined' || !CSS.highlights) return;
    const current = state.ranges[state.current];
    CSS.highlights.set(kAll, new Highlight(...state.ranges.filter((range) => range !== current)));
    const highlight = current ? new Highlight(current) : new Highlight();
    highlight.priority = 1;
    CSS.highlights.set(kCurrent, highlight);
  };

  // Scrolled to where the match is hidden: by the window or by any scrolling box around it.
  const reveal = (range) => {
    const rect = range.getBoundingClientRect();
    let hidden = rect.bottom <= 0 || rect.top >= innerHeight || rect.right <= 0 || rect.left >= innerWidth;
    for (let at = range.startContainer.parentElement; at && !hidden; at = at.parentElement) {
      const overflow = getComputedStyle(at).overflow;
      if (!/(auto|scroll|hidden)/.test(overflow)) continue;
      const box = at.getBoundingClientRect();
      hidden = rect.bottom <= box.top || rect.top >= box.bottom || rect.right <= box.left || rect.left >= box.right;
    }
    if (hidden) range.startContainer.parentElement?.scrollIntoView({ block: 'center', inline: 'nearest' });
  };

  const answer = () => ({ count: state.ranges.length, more: state.more, index: state.current + 1 });

  const search = (text) => {
    state.text = text;
    ({ ranges: state.ranges, more: state.more } = collect(text));
    state.current = state.ranges.length > 0 ? 0 : -1;
    paint();
    if (state.current >= 0) reveal(state.ranges[0]);
    return answer();
  };

  // One match on, over the page as it is now: the matches are found again (the page may have
  // changed since), and the step starts from where the current one was.
  const step = (text, direction) => {
    const previous = state.ranges[state.current];
    if (text !== state.text || !previous) return search(text);
    ({ ranges: state.ranges, more: state.more } = collect(text));
    const count = state.ranges.length;
    if (count === 0) {
      state.current = -1;
      paint();
      return answer();
    }
    const connected = previous.startContainer.isConnected;
    const order = (range) => (connected ? range.compareBoundaryPoints(Range.START_TO_START, previous) : 1);
    let at = state.ranges.findIndex((range) => order(range) >= 0);
    if (at < 0) at = count;  // every match lies before the previous one
    const same = at < count && order(state.ranges[at]) === 0;
    if (direction > 0) state.current = (same ? at + 1 : at) % count;
    else state.current = (at - 1 + count) % count;
    paint();
    reveal(state.ranges[state.current]);
    return answer();
  };

  // The bar closed: the highlights go, and the current match stays selected, as in a browser.
  const clear = () => {
    const current = state.ranges[state.current];
    if (typeof CSS !== 'undefined' && CSS.highlights) {
      CSS.highlights.delete(kAll);
      CSS.highlights.delete(kCurrent);
    }
    if (current && current.startContainer.isConnected) {
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(current);
    }
    Object.assign(state, { text: '', ranges: [], more: false, current: -1 });
    return answer();
  };

  return {
    search,
    next: (text) => step(text, +1),
    previous: (text) => step(text, -1),
    clear,
  };
})());
return find[op](text);
