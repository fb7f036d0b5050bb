"""The seams the GTK host offers the page bridge, seen through the seam probe (the harness with
small echoing hooks): initialisation scripts in every frame, the command endpoint scheme, frame
messages stamped with their document's origin and answered into that document, new documents,
file drops, and window events."""
import json
import unittest

from ordavin_e2e import (DRAG_INTO_THE_MIDDLE, E2ETestCase, PageServer, binary, harness_args, mouse_drag,
                         probe_events, read_stderr_until, send_close_request, wait_for_window, windows_named)

WAIT = '''
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, ms = 60000) {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
        const value = test();
        if (value) return value;
    }
    throw new Error('gave up waiting');
}
'''


class Seams(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.other = PageServer()  # another origin, for cross-origin frames

    @classmethod
    def tearDownClass(cls):
        cls.other.stop()
        super().tearDownClass()

    def probe(self, url, eval_js, **kwargs):
        run = self.harness(url, eval_js=eval_js, program='ORDAVIN_SEAM_PROBE', **kwargs)
        self.assertRan(run)
        return run

    def test_init_scripts_run_first_in_order_in_every_frame(self):
        run = self.probe(self.server.url('/seams.html'), WAIT + f'''
            const frame = document.createElement('iframe');
            frame.src = {json.dumps(self.other.url('/frame.html'))};
            document.body.appendChild(frame);
            const report = await until(() => window.frameReports.find((r) => r.from.startsWith({json.dumps(self.other.origin)})));
            return {{
                main: window.pageSawOrder,
                same: document.getElementById('same').contentWindow.sawOrder,
                srcdoc: document.getElementById('srcdoc').contentWindow.sawOrder,
                cross: report.sawOrder,
                labels: window.__seamLabels,
                ipc: [Object.isFrozen(window.ipc), Object.keys(window.ipc), typeof window.__ordavinNativePost],
            }};
        ''')
        order = ['first:object', 'second']
        value = run.value
        for frame in ('main', 'same', 'srcdoc', 'cross'):
            self.assertEqual(value[frame], order, frame)
        self.assertEqual(value['labels'], {'window': 'main', 'webview': 'main', 'https': False})
        self.assertEqual(value['ipc'], [True, ['postMessage'], 'undefined'])

    def test_frame_messages_carry_their_frames_url_and_are_answered_there(self):
        cross_url = self.other.url('/frame.html')
        run = self.probe(self.server.url('/seams.html'), WAIT + f'''
            // The main frame.
            const mainReply = new Promise((resolve) => {{ window.__seamReply = resolve; }});
            window.ipc.postMessage('from main');
            const main = await mainReply;
            // A cross-origin child frame posts on load and hands the answer to us.
            const frame = document.createElement('iframe');
            frame.src = {json.dumps(cross_url)};
            document.body.appendChild(frame);
            const report = await until(() => window.frameReports.find((r) => r.from === {json.dumps(cross_url)}));
            // A page cannot replace the port or forge the URL.
            let replaced = true;
            try {{ window.ipc = {{ postMessage() {{}} }}; replaced = typeof window.ipc.postMessage !== 'function'; }} catch (e) {{}}
            return {{ main, cross: report.reply, replaced }};
        ''')
        value = run.value
        self.assertEqual(value['main'], {'type': 'message', 'body': 'from main', 'origin': self.server.origin})
        self.assertEqual(value['cross'], {'type': 'message', 'body': 'from ' + cross_url, 'origin': self.other.origin})
        self.assertFalse(value['replaced'])

    def test_the_endpoint_scheme_reaches_the_hook_and_answers_later_from_a_worker(self):
        run = self.probe(self.server.url('/blank.html'), '''
            const response = await fetch('ipc://localhost/echo?x=1', {
                method: 'POST', body: 'hello', headers: { 'Content-Type': 'text/plain', 'X-Seam': 'yes' } });
            const echo = await response.json();
            const silent = await fetch('ipc://localhost/silent', { method: 'POST', body: '' });
            return { status: response.status, echo, silent: [silent.status, await silent.text()] };
        ''')
        value = run.value
        echo = value['echo']
        self.assertEqual(value['status'], 200)
        self.assertEqual((echo['method'], echo['url'], echo['body']), ('POST', 'ipc://localhost/echo?x=1', 'hello'))
        headers = {k.lower(): v for k, v in echo['headers'].items()}
        self.assertEqual(headers['origin'], self.server.origin)
        self.assertEqual(headers['x-seam'], 'yes')
        self.assertEqual((echo['webview'], echo['window'], echo['webviewUrl']),
                         ('main', 'main', self.server.url('/blank.html')))
        self.assertEqual(value['silent'], [500, 'the command endpoint gave no answer'])

    def test_document_replacement_and_window_events_reach_the_hooks(self):
        probe = self.start_harness(self.server.url('/navigates.html'), program='ORDAVIN_SEAM_PROBE')
        wid = wait_for_window(self.display, probe.pid)[0]
        # The page navigates once on its own; close when both documents and the window's first
        # size have been reported.
        early = read_stderr_until(probe, lambda events: sum(e['type'] == 'document' for e in events) >= 2 and any(
            e.get('kind') == 'resized' for e in events))
        send_close_request(self.display, wid)
        run = self.wait_exit(probe)
        self.assertRan(run)
        events = probe_events(early + run.stderr)
        # The page and the one it navigates to: two main-frame documents, each its own.
        documents = [(e['frame'], e['serial']) for e in events if e['type'] == 'document']
        self.assertEqual(len(documents), 2, documents)
        self.assertEqual(len(set(documents)), 2, documents)
        created = [e for e in events if e['type'] in ('window-created', 'webview-created')]
        self.assertEqual(created, [
            {'type': 'window-created', 'label': 'main', 'title': 'Ordavin', 'windows': 1},
            {'type': 'webview-created', 'label': 'main', 'origin': self.server.origin},
        ])
        window = [e['kind'] for e in events if e['type'] == 'window']
        self.assertIn('resized', window)
        self.assertEqual(window[-2:], ['close-requested', 'destroyed'])
        resized = next(e for e in events if e.get('kind') == 'resized')
        self.assertEqual(resized['size'], [1280, 860])

    def test_file_drops_are_the_hosts_and_never_the_pages(self):
        dropped = self.write('dropped file.txt', 'dropped')
        env = self.env()
        env['ORDAVIN_PROBE_DRAG_FILE'] = dropped
        eval_file = self.write('eval.js', WAIT + self.signal_js() + '''
            signal('ready');
            const record = async () => (await fetch('ipc://localhost/record', { method: 'POST' })).json();
            let events = [];
            for (const end = Date.now() + 60000; Date.now() < end; await sleep(100)) {
                events = (await record()).filter((e) => e.type === 'drag');
                if (events.some((e) => e.kind === 'drop')) break;
            }
            // A marker after the drop: one more round trip through the host, which comes after
            // whatever it had still to tell the hooks or the page; then the reading.
            events = (await record()).filter((e) => e.type === 'drag');
            return { events, page: window.dragSeen, href: location.href };
        ''')
        probe = self.start([binary('ORDAVIN_SEAM_PROBE'),
                            *harness_args(self.server.url('/seams.html'), eval_file, timeout=90)], env=env)
        self.wait_signal('ready', probe)  # the page has loaded and watches for the drop
        self.wait_for(lambda: windows_named(self.display, 'drag source'), 'the drag source window', probe)
        mouse_drag(self.display, DRAG_INTO_THE_MIDDLE)
        run = self.wait_exit(probe, 120)
        self.assertRan(run)
        value = run.value
        kinds = [e['kind'] for e in value['events']]
        self.assertEqual(kinds[0], 'enter', value)
        self.assertEqual(kinds[-1], 'drop', value)
        self.assertNotIn('leave', kinds)
        self.assertEqual(value['events'][0]['paths'], [dropped])
        self.assertEqual(value['events'][-1]['paths'], [dropped])
        over = [e for e in value['events'] if e['kind'] == 'over']
        self.assertTrue(all(e['paths'] == [] for e in over))
        # The drop point in web view coordinates: the screen point minus the window's corner.
        drop = value['events'][-1]
        self.assertEqual((drop['x'], drop['y']), (820 - 320, 510 - 110))
        self.assertEqual(value['page'], [])
        self.assertEqual(value['href'], self.server.url('/seams.html'))


if __name__ == '__main__':
    unittest.main()
