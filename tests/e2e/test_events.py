"""Host-page events and channels in the real web view, through the harness: listener ids and the
page registry, delivery filters, the close request, built-in window and drag events, response
channels over the fallback transport and page channels."""
import os
import unittest

from ordavin_e2e import (DRAG_INTO_THE_MIDDLE, E2ETestCase, mouse_drag, send_close_request, wait_for_window, wait_line,
                         xdotool)

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, 'pages', 'events')
LOCAL = 'ordavin://localhost'

# Shared by every page script below: the bridge, a listen helper and polling.
PRELUDE = '''
const B = window.__ORDAVIN_BRIDGE__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = async (test, ms = 60000) => {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (test()) return true;
  return false;
};
const listen = (event, target, handler) =>
  B.invoke('plugin:event|listen', { event, target, handler: B.transformCallback(handler) });
// A marker event after the probes: deliveries keep their order, so once it is here everything
// the host sent before it has come that ever will.
let markers = 0;
let markerListener;
const marker = async () => {
  await (markerListener = markerListener || listen('test/marker', { kind: 'Any' }, () => ++markers));
  const seen = markers;
  await B.invoke('plugin:event|emit', { event: 'test/marker' });
  if (!await until(() => markers > seen)) throw new Error('the marker event never came');
};
'''


class Events(E2ETestCase):
    timeout = 90

    def run_local(self, body, page='index.html', **kwargs):
        run = self.harness(f'{LOCAL}/{page}', eval_js=PRELUDE + body, assets=PAGES, **kwargs)
        self.assertRan(run)
        return run.value

    def start_local(self, body, **kwargs):
        return self.start_harness(f'{LOCAL}/index.html', eval_js=PRELUDE + self.signal_js() + body, assets=PAGES,
                                  timeout=self.timeout, **kwargs)

    def test_listeners_ids_registry_and_one_event_object(self):
        value = self.run_local(r'''
const seen = [];
const a = await listen('ping', { kind: 'Any' }, (e) => seen.push({ who: 'a', id: e.id, e }));
const b = await listen('ping', { kind: 'Any' }, (e) => seen.push({ who: 'b', id: e.id, e }));
await B.invoke('plugin:event|emit', { event: 'ping', payload: { n: 1 } });
await until(() => seen.length >= 2);
const name = '__internal_unstable_listeners_object_id__';
const R = window[name];
const describe = (o, k) => {
  const d = Object.getOwnPropertyDescriptor(o, k);
  return d && { writable: d.writable, configurable: d.configurable, enumerable: d.enumerable };
};
const calls = seen.map((s) => ({ who: s.who, id: s.id }));
const event = seen[0].e;
const result = {
  a, b, calls,
  sameObject: seen[0].e === seen[1].e,
  event: { event: event.event, payload: event.payload },
  registryWithoutPrototype: Object.getPrototypeOf(R) === null,
  holderWithoutPrototype: Object.getPrototypeOf(R.ping) === null,
  registry: describe(window, name),
  holder: describe(R, 'ping'),
  entry: describe(R.ping, String(a)),
  entryValue: R.ping[a],
};
// unlisten alone (no unregisterListener): the host no longer names the id.
await B.invoke('plugin:event|unlisten', { event: 'ping', eventId: a });
seen.length = 0;
await B.invoke('plugin:event|emit', { event: 'ping', payload: 2 });
await until(() => seen.length >= 1);
await marker();
result.afterUnlisten = seen.map((s) => s.who);
result.names = {};
for (const n of ['ok-name/a:b_C9', '\u0441\u043e\u0431\u044b\u0442\u0438\u0435', '\u4e8b\u4ef6', '', 'a b', 'a.b', "a'b"]) {
  result.names[n] = await B.invoke('plugin:event|listen', { event: n, target: { kind: 'Any' }, handler: 1 })
    .then(() => 'ok', (e) => e);
}
result.badTarget = await B.invoke('plugin:event|listen', { event: 'x', target: { kind: 'Frame' }, handler: 1 })
  .catch((e) => e);
result.noLabel = await B.invoke('plugin:event|emit_to', { event: 'x', target: { kind: 'Window' } }).catch((e) => e);
return result;
''')
        self.assertEqual(value['b'], value['a'] + 1)
        self.assertCountEqual(value['calls'], [{'who': 'a', 'id': value['a']}, {'who': 'b', 'id': value['b']}])
        self.assertTrue(value['sameObject'])
        self.assertEqual(value['event'], {'event': 'ping', 'payload': {'n': 1}})
        self.assertTrue(value['registryWithoutPrototype'])
        self.assertTrue(value['holderWithoutPrototype'])
        fixed = {'writable': False, 'configurable': False, 'enumerable': False}
        self.assertEqual(value['registry'], fixed)
        self.assertEqual(value['holder'], fixed)
        self.assertEqual(value['entry'], {'writable': False, 'configurable': True, 'enumerable': False})
        self.assertEqual(value['entryValue']['target'], {'kind': 'Any'})
        self.assertIsInstance(value['entryValue']['handlerId'], int)
        self.assertEqual(value['afterUnlisten'], ['b'])
        bad = ('invalid args `event` for command `listen`: Event name must include only alphanumeric characters, '
               '`-`, `/`, `:` and `_`.')
        self.assertEqual(value['names'], {
            'ok-name/a:b_C9': 'ok', 'событие': 'ok', '事件': 'ok', '': 'ok',
            'a b': bad, 'a.b': bad, "a'b": bad})
        self.assertEqual(value['badTarget'],
                         'invalid args `target` for command `listen`: unknown variant `Frame`, expected one of '
                         '`Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`')
        self.assertEqual(value['noLabel'], 'invalid args `target` for command `emit_to`: missing field `label`')

    def test_what_else_answers_to_the_host_names_never_takes_the_pages_events(self):
        body = r'''
const name = '__internal_unstable_listeners_object_id__';
// The input is there: something answers to the registry's name before the first listen.
if (!(await until(() => window[name] !== undefined))) throw 'nothing answers to the registry name';
const frame = document.querySelector('iframe');
const before = frame && window[name] === frame.contentWindow ? 'the frame' : Object.prototype.toString.call(window[name]);
const seen = [];
const id = await listen('ping', { kind: 'Any' }, (e) => seen.push(e.payload));
const dropped = await listen('ping', { kind: 'Any' }, () => seen.push('dropped'));
window.__ORDAVIN_EVENTS__.unregisterListener('ping', dropped);
await B.invoke('plugin:event|emit', { event: 'ping', payload: 7 });
await until(() => seen.length > 0);
await sleep(300);
const own = Object.getOwnPropertyDescriptor(window, name);
return {
  before, seen,
  registry: own && Object.getPrototypeOf(own.value) === null && Object.getPrototypeOf(own.value.ping) === null &&
    own.value.ping[id].handlerId > 0,
};
'''
        for by, before in (('frame', 'the frame'), ('elements', '[object HTMLCollection]'),
                           ('value', '[object Object]')):
            with self.subTest(by=by):
                value = self.run_local(body, page=f'clobbered.html?by={by}')
                self.assertEqual(value['before'], before)
                self.assertEqual(value['seen'], [7])
                self.assertTrue(value['registry'], value)

        # The bridge global is the host's own object even where the document element has its name.
        value = self.run_local(r'''
const own = Object.getOwnPropertyDescriptor(window, '__ORDAVIN_BRIDGE__');
return {
  own: Boolean(own) && !(own.value instanceof Element) && typeof own.value.invoke === 'function',
  element: document.documentElement.id,
  echo: await B.invoke('echo', { value: 'x' }),
};
''', page='bridge_id.html', test_commands=True)
        self.assertEqual(value, {'own': True, 'element': '__ORDAVIN_BRIDGE__', 'echo': 'x'})

    def test_emit_to_reaches_exactly_the_addressed_listeners(self):
        value = self.run_local(r'''
const targets = {
  any: { kind: 'Any' }, app: { kind: 'App' }, window: { kind: 'Window', label: 'main' },
  webview: { kind: 'Webview', label: 'main' }, pair: { kind: 'WebviewWindow', label: 'main' },
  other: { kind: 'Window', label: 'other' }, anyLabel: { kind: 'AnyLabel', label: 'main' },
};
const got = {};
for (const [name, target] of Object.entries(targets)) {
  await listen('matrix', target, (e) => (got[e.payload] = got[e.payload] || []).push(name));
}
await B.invoke('plugin:event|emit_to', { target: { kind: 'AnyLabel', label: 'main' }, event: 'matrix', payload: 'anyLabel' });
await B.invoke('plugin:event|emit_to', { target: { kind: 'App' }, event: 'matrix', payload: 'app' });
await B.invoke('plugin:event|emit_to', { target: { kind: 'Webview', label: 'main' }, event: 'matrix', payload: 'webview' });
await until(() => got.anyLabel && got.app && got.webview);
await marker();
for (const list of Object.values(got)) list.sort();
return got;
''')
        self.assertEqual(value, {
            'anyLabel': ['any', 'pair', 'webview', 'window'],
            'app': ['any', 'app'],
            'webview': ['any', 'webview'],
        })

    def test_close_request_listener_keeps_the_window_open(self):
        process = self.start_local(r'''
const events = [];
await listen('ordavin://close-requested', { kind: 'Window', label: 'main' }, (e) => events.push(e.payload));
signal('ready');
await until(() => events.length > 0);
signal('closing');
await until(() => events.length > 1);
return { events, visible: document.visibilityState };
''')
        wid = wait_for_window(self.display, process.pid)[0]
        self.wait_signal('ready', process)
        send_close_request(self.display, wid)
        self.wait_signal('closing', process)
        # A second request takes the same way: once the page has it, the host is done with the first,
        # and the window is still there.
        send_close_request(self.display, wid)
        run = self.wait_exit(process, 60)
        self.assertRan(run)
        self.assertEqual(run.value, {'events': [None, None], 'visible': 'visible'})

    def test_without_a_window_listener_the_close_ends_the_process_with_0(self):
        # A listener with target Any is told about the close but does not hold it.
        process = self.start_local(r'''
await listen('ordavin://close-requested', { kind: 'Any' }, () => {});
signal('ready');
await sleep(60000);
''')
        wid = wait_for_window(self.display, process.pid)[0]
        self.wait_signal('ready', process)
        send_close_request(self.display, wid)
        run = self.wait_exit(process, 60)
        self.assertEqual(run.returncode, 0, run)

    def test_resize_reaches_a_listener_in_physical_pixels(self):
        process = self.start_local(r'''
const sizes = [];
await listen('ordavin://window-resized', { kind: 'Window', label: 'main' }, (e) => sizes.push(e.payload));
signal('ready');
await until(() => sizes.some((s) => s.width === 900));
// The page's viewport follows on its own time.
await until(() => innerWidth * devicePixelRatio === 900 && innerHeight * devicePixelRatio === 700);
return { last: sizes[sizes.length - 1], inner: [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio] };
''')
        wid = wait_for_window(self.display, process.pid)[0]
        self.wait_signal('ready', process)
        xdotool(self.display, 'windowsize', wid, 900, 700)
        run = self.wait_exit(process, 60)
        self.assertRan(run)
        self.assertEqual(run.value.get('last'), {'width': 900, 'height': 700}, run)
        self.assertEqual(run.value['inner'], [900, 700])

    def test_file_drag_from_another_window_reaches_drag_listeners_not_the_page(self):
        dropped = self.write('dropped file é.txt', 'dropped')
        process = self.start_local(r'''
const got = [];
for (const name of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave']) {
  await listen('ordavin://' + name, { kind: 'Webview', label: 'main' }, (e) => got.push({ name, payload: e.payload }));
}
signal('ready');
await until(() => got.some((g) => g.name === 'drag-drop'));
await marker();
return { got, page: window.domDrags };
''')
        wait_for_window(self.display, process.pid)
        self.wait_signal('ready', process)
        source = self.start(['/usr/bin/python3', os.path.join(HERE, 'drag_source.py'), dropped])
        self.assertEqual(wait_line(source, 60), 'mapped', 'the drag source never showed its window')
        mouse_drag(self.display, DRAG_INTO_THE_MIDDLE)
        run = self.wait_exit(process, 60)
        self.assertRan(run)
        got = run.value['got']
        names = [g['name'] for g in got]
        self.assertEqual(names[0], 'drag-enter', got)
        self.assertEqual(names[-1], 'drag-drop', got)
        self.assertNotIn('drag-leave', names)
        self.assertEqual(got[0]['payload']['paths'], [dropped])
        self.assertEqual(got[-1]['payload'], {'paths': [dropped], 'position': {'x': 820 - 320, 'y': 510 - 110}})
        over = [g['payload'] for g in got if g['name'] == 'drag-over']
        self.assertTrue(over)
        self.assertTrue(all(set(p) == {'position'} for p in over), over)
        self.assertEqual(run.value['page'], [])

    def test_large_fallback_result_arrives_through_the_channel_fetch(self):
        value = self.run_local(r'''
await B.invoke('echo', { value: 'first' }).catch(() => {});  // moves this document to the message port
let registered = 0;
const set = B.callbacks.set;
B.callbacks.set = function (id, fn) { registered += 1; return set.call(this, id, fn); };
const big = { items: Array.from({ length: 3000 }, (_, i) => ({ i, text: 'caf\u00e9 \'quoted\' \\ ' + i })) };
// The page reports its endpoint as usable, so the host may answer through a response channel.
const usable = { toIPC: () => ({ customProtocolIpcBlocked: false }) };
const viaChannel = await B.invoke('echo', { value: big }, usable);
const channelCallbacks = registered;
registered = 0;
const inline = await B.invoke('echo', { value: big });
const inlineCallbacks = registered;
registered = 0;
const small = await B.invoke('echo', { value: [1, 2, 3] }, usable);
const smallCallbacks = registered;
const header = (n) => ({ headers: { 'Ordavin-Channel-Id': n } });
return {
  blocked: window.blockedConnections.length > 0,
  size: JSON.stringify(big).length,
  same: JSON.stringify(viaChannel) === JSON.stringify(big) && JSON.stringify(inline) === JSON.stringify(big),
  small, channelCallbacks, inlineCallbacks, smallCallbacks,
  again: await B.invoke('plugin:__CHANNEL_STORE__|fetch', null, header('0')).catch((e) => e),
  missing: await B.invoke('plugin:__CHANNEL_STORE__|fetch', null).catch((e) => e),
};
''', page='fallback.html', test_commands=True)
        self.assertTrue(value['blocked'])
        self.assertGreater(value['size'], 8192)
        self.assertTrue(value['same'])
        self.assertEqual(value['small'], [1, 2, 3])
        # The call's two callbacks, and two more for the channel fetch of its parked result.
        self.assertEqual(value['channelCallbacks'], 4)
        self.assertEqual(value['inlineCallbacks'], 2)
        self.assertEqual(value['smallCallbacks'], 2)
        self.assertEqual(value['again'], 'data not found')
        self.assertEqual(value['missing'], 'missing channel id header')

    def test_binary_fallback_results_arrive_as_the_arrays_of_their_numbers(self):
        # Inline (small) and through the channel fetch (large), the page gets what JSON.parse
        # makes of the bytes' JSON array: a new array of its own numbers, each an own data
        # property, whatever the page has put in place of JSON.parse, Array, push, Uint8Array or
        # on Array.prototype's elements.
        value = self.run_local(r'''
await B.invoke('echo', { value: 'first' }).catch(() => {});  // moves this document to the message port
const usable = { toIPC: () => ({ customProtocolIpcBlocked: false }) };
const isArray = Array.isArray;
const arrayPrototype = Array.prototype;
function check(got, size) {
  if (!isArray(got) || Object.getPrototypeOf(got) !== arrayPrototype) return 'not an array of this page';
  if (got.length !== size) return 'length ' + got.length;
  for (let i = 0; i < size; i++) {
    const d = Object.getOwnPropertyDescriptor(got, i);
    if (!d || d.value !== i % 256 || !d.writable || !d.enumerable || !d.configurable) return 'element ' + i;
  }
  return 'ok';
}
// Through a response channel (larger than what goes inline there, as a buffer), and inline.
const out = {};
for (const size of [70000, 2 * 1024 * 1024]) out['channel ' + size] = check(await B.invoke('bytes', { size }, usable), size);
for (const size of [0, 5, 3000]) out['inline ' + size] = check(await B.invoke('bytes', { size }), size);
const replaced = [];
JSON.parse = () => { replaced.push('JSON.parse'); return ['replaced']; };
window.Array = function () { replaced.push('Array'); return []; };
const push = arrayPrototype.push;
arrayPrototype.push = function () { replaced.push('push'); return push.apply(this, arguments); };
window.Uint8Array = function () { replaced.push('Uint8Array'); };
let setterRan = 0;
Object.defineProperty(arrayPrototype, '7', { set() { setterRan += 1; }, get() { return 'inherited'; },
                                             configurable: true });
const answer = (call, size) => Promise.race([call.then((got) => check(got, size)),
                                             new Promise((resolve) => setTimeout(() => resolve('no answer'), 20000))]);
out['replaced, channel'] = await answer(B.invoke('bytes', { size: 70000 }, usable), 70000);
out['replaced, inline'] = await answer(B.invoke('bytes', { size: 3000 }), 3000);
out.replaced = replaced;
out.setterRan = setterRan;
return out;
''', page='fallback.html', test_commands=True)
        self.assertEqual(value, {'channel 70000': 'ok', 'channel 2097152': 'ok', 'inline 0': 'ok', 'inline 5': 'ok',
                                 'inline 3000': 'ok', 'replaced, channel': 'ok', 'replaced, inline': 'ok',
                                 'replaced': [], 'setterRan': 0})

    def test_endpoint_bytes_arrive_in_a_buffer_the_engine_made_whatever_the_page_put_in_its_place(self):
        # The answer's bytes are copied into a buffer of the page's world without running any of
        # the page's functions (none may run while the keyed transport is on the stack).
        value = self.run_local(r'''
const Original = ArrayBuffer;
const replaced = [];
window.ArrayBuffer = function (...args) { replaced.push('ArrayBuffer'); return new Original(...args); };
const got = await Promise.race([B.invoke('bytes', { size: 300 }),
                                new Promise((resolve) => setTimeout(() => resolve('no answer'), 20000))]);
return {
  isBuffer: got instanceof Original && Object.getPrototypeOf(got) === Original.prototype,
  length: got.byteLength,
  at257: new Uint8Array(got)[257],
  replaced,
};
''', test_commands=True)
        self.assertEqual(value, {'isBuffer': True, 'length': 300, 'at257': 1, 'replaced': []})

    def test_page_channel_messages_end_with_their_count(self):
        value = self.run_local(r'''
async function stream(count, size) {
  const got = [];
  const id = B.transformCallback((m) => got.push(m));
  await B.invoke('stream', { channel: '__CHANNEL__:' + id, count, size });
  await until(() => got.length === count + 1);
  return got.map((m) => m.end ? { end: m.end, index: m.index }
                              : { index: m.index, size: m.message.byteLength, at: new Uint8Array(m.message)[size - 1] })
            .sort((x, y) => x.index - y.index);
}
return {
  inline: await stream(3, 10),
  parked: await stream(3, 3000),
  badChannel: await B.invoke('stream', { channel: 'nope', count: 1, size: 1 }).catch((e) => e),
};
''', test_commands=True)
        self.assertEqual(value['inline'], [{'index': 0, 'size': 10, 'at': 9}, {'index': 1, 'size': 10, 'at': 9},
                                           {'index': 2, 'size': 10, 'at': 9}, {'end': True, 'index': 3}])
        at = (3000 - 1) % 256
        self.assertEqual(value['parked'], [{'index': 0, 'size': 3000, 'at': at}, {'index': 1, 'size': 3000, 'at': at},
                                           {'index': 2, 'size': 3000, 'at': at}, {'end': True, 'index': 3}])
        self.assertEqual(value['badChannel'], 'invalid args `channel` for command `stream`: invalid channel string')


if __name__ == '__main__':
    unittest.main()
