"""The web view's answers to pages, through the harness: new windows, the caption, the page's
close request, the local origin, and the persistent profile."""
import json
import os
import re
import unittest

from ordavin_e2e import (PAGES, E2ETestCase, binary, harness_args, probe_events, read_stderr_until,
                         send_close_request, wait_for_window, window_name, windows_of, xdotool)
from window_ui import UiProbe


class NewWindows(E2ETestCase):
    def test_window_open_new_window_targets_and_modified_clicks_open_nothing(self):
        done = self.gate('new-windows')
        harness = self.start_harness(self.server.url('/links.html'), eval_js=self.gate_js() + '''
            const opened = window.open('/target.html');
            const named = window.open('/target.html', 'other', 'width=300,height=300');
            document.getElementById('blank').click();
            await gate('new-windows');  // the test clicks with the mouse meanwhile
            return { opened: opened === null, named: named === null, href: location.pathname };
        ''', timeout=self.timeout)
        wid = wait_for_window(self.display, harness.pid)[0]
        self.wait_signal('links:load', harness)
        # Middle click and Ctrl click on a link, a plain click on the new-window link; each seen
        # by the page first.
        clicks = ((('click', 2), 50, 150, 'mousedown:1:plain'),
                  (('keydown', 'ctrl', 'click', 1, 'keyup', 'ctrl'), 50, 150, 'mousedown:ctrl+0:plain'),
                  (('click', 1), 50, 50, 'mousedown:0:blank'))
        for action, x, y, seen in clicks:
            xdotool(self.display, 'mousemove', '--window', wid, x, y, *action)
            self.wait_signal('links:' + seen, harness)
        # A later click whose navigation (into the page's frame) goes the same way as theirs: once
        # it has loaded there, whatever the clicks above would have opened has been opened.
        xdotool(self.display, 'mousemove', '--window', wid, 50, 250, 'click', 1)
        self.wait_signal('links:mousedown:0:framed', harness)
        self.wait_for(lambda: ('GET', '/blank.html?framed') in self.server.requests, 'the frame navigated', harness)
        self.assertEqual(windows_of(self.display, harness.pid), [wid])
        done.set()
        run = self.wait_exit(harness, 60)
        self.assertRan(run)
        self.assertEqual(run.value, {'opened': True, 'named': True, 'href': '/links.html'})


class KeysAndGestures(E2ETestCase):
    def test_zoom_keys_wheel_and_devtools_keys_do_nothing(self):
        done = self.gate('keys')
        harness = self.start_harness(self.server.url('/browser/keys.html?page=k'), eval_js=self.gate_js() + '''
            const measure = () => [window.innerWidth, window.devicePixelRatio, window.visualViewport.scale];
            const before = measure();
            await gate('keys');  // the test presses keys and turns the wheel meanwhile
            return { before, after: measure(), focused: document.hasFocus() };
        ''', timeout=self.timeout)
        wid = wait_for_window(self.display, harness.pid)[0]
        self.wait_signal('k:load', harness)
        self.focus_page(harness, wid, 'k', at=(600, 400))
        self.wait_signal('k:button:0', harness)
        keys = (('ctrl+plus', 'ctrl+shift++'), ('ctrl+equal', 'ctrl+='), ('ctrl+KP_Add', 'ctrl++'), ('F12', 'F12'),
                ('ctrl+shift+i', 'ctrl+shift+I'), ('ctrl+shift+c', 'ctrl+shift+C'))
        for key, name in keys:
            self.press(key, 'k', name, harness)
        xdotool(self.display, 'keydown', 'ctrl', 'click', 4, 'click', 4, 'click', 4, 'keyup', 'ctrl')
        self.wait_signal('k:wheel:ctrl+up', harness)
        # A harmless key after them all: the host has handled every one of the above by the time
        # the page gets it (the web view hands the page one key at a time, in order).
        self.press('shift', 'k', 'shift+Shift', harness)
        self.assertEqual(windows_of(self.display, harness.pid), [wid])  # no inspector window
        done.set()
        run = self.wait_exit(harness, 60)
        self.assertRan(run)
        self.assertEqual(run.value['after'], run.value['before'])
        self.assertEqual(run.value['before'][1:], [1, 1])
        self.assertTrue(run.value['focused'])


class ContextMenu(E2ETestCase):
    def test_the_browsers_menu_without_inspect_or_new_window_entries(self):
        probe = self.start([binary('ORDAVIN_SEAM_PROBE'), '--url', self.server.url('/links.html')])
        wid = wait_for_window(self.display, probe.pid)[0]
        self.wait_signal('links:load', probe)
        xdotool(self.display, 'mousemove', '--window', wid, 50, 50, 'click', 3)  # on a link
        self.wait_signal('links:mousedown:2:blank', probe)
        early = read_stderr_until(probe, lambda events: any(e['type'] == 'context-menu' for e in events))
        wait_for_window(self.display, probe.pid, count=2)  # the menu is on the screen
        xdotool(self.display, 'key', 'Escape')
        self.wait_for(lambda: windows_of(self.display, probe.pid) == [wid], 'the menu closed', probe)
        send_close_request(self.display, wid)
        run = self.wait_exit(probe)
        menus = [e for e in probe_events(early + run.stderr) if e['type'] == 'context-menu']
        self.assertTrue(menus, run)
        actions = menus[0]['actions']
        self.assertIn('open-link', actions)  # the browser's own menu is there
        for unwanted in ('inspect-element', 'open-link-in-new-window'):
            self.assertNotIn(unwanted, actions)


class Language(E2ETestCase):
    def test_the_locale_gives_the_page_a_language_tag_it_can_use(self):
        seen = []

        def record(request):
            seen.append(request.headers.get('Accept-Language'))
            return 200, {'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*'}, b'ok'
        self.server.route('/language', record)
        cases = (('de_AT.UTF-8', 'de-AT'), ('de_AT.UTF-8@euro', 'de-AT'), ('C.UTF-8', 'en-US'), ('POSIX', 'en-US'),
                 ('sr_RS.UTF-8@latin', 'sr-Latn-RS'), ('uz_UZ.UTF-8@cyrillic', 'uz-Cyrl-UZ'))
        for locale, tag in cases:
            with self.subTest(locale=locale):
                seen.clear()
                env = self.env()
                env.update({'LANGUAGE': '', 'LC_ALL': locale, 'LC_MESSAGES': locale, 'LANG': locale})
                run = self.harness(self.server.url('/blank.html'), env=env, eval_js='''
                    await fetch('/language');
                    return [navigator.language, new Intl.NumberFormat(navigator.language).resolvedOptions().locale];
                ''')
                self.assertRan(run)
                self.assertEqual(run.value, [tag, tag])
                self.assertTrue(seen and seen[0].startswith(tag), seen)


class Caption(E2ETestCase):
    def test_a_page_title_change_leaves_the_caption(self):
        probe = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(self.server.url('/retitles.html'))])
        ui = UiProbe(probe, self.display)
        ui.wait_page_title('Changed by the page')  # the host has seen the change
        wid = wait_for_window(self.display, probe.pid)[0]
        self.assertEqual(window_name(self.display, wid), 'Ordavin')
        send_close_request(self.display, wid)
        self.assertEqual(ui.wait_exit(), 0)


class PageClose(E2ETestCase):
    def test_window_close_empties_the_window_and_the_process_keeps_running(self):
        close = self.gate('close')
        probe = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(self.server.url('/closes.html?gate=close'))])
        ui = UiProbe(probe, self.display)
        ui.wait_page_title('closes')
        wid = wait_for_window(self.display, probe.pid)[0]
        close.set()  # the page closes itself now
        ui.wait(lambda snapshot: not snapshot['pages'], 'no web view')
        self.assertIsNone(probe.poll(), 'the process ended with the web view')
        self.assertEqual(windows_of(self.display, probe.pid), [wid])
        send_close_request(self.display, wid)
        self.assertEqual(ui.wait_exit(), 0)

    def test_the_web_view_is_gone_after_the_close_request(self):
        # The probe reports what its hooks see on stderr.
        probe = self.start([binary('ORDAVIN_SEAM_PROBE'), '--url', self.server.url('/closes.html')])
        wid = wait_for_window(self.display, probe.pid)[0]
        # The page closes itself shortly after loading.
        early = read_stderr_until(probe, lambda events: any(e['type'] == 'webview-destroyed' for e in events))
        self.assertIsNone(probe.poll())
        send_close_request(self.display, wid)
        run = self.wait_exit(probe)
        self.assertRan(run, 0)
        events = probe_events(early + run.stderr)
        kinds = [(event['type'], event.get('kind')) for event in events]
        # The web view went first; the window only with the user's close request.
        self.assertLess(kinds.index(('webview-destroyed', None)), kinds.index(('window', 'close-requested')))
        self.assertLess(kinds.index(('window', 'close-requested')), kinds.index(('window', 'destroyed')))


class LocalOrigin(E2ETestCase):
    FETCH = '''
        const answers = {};
        for (const path of PATHS) {
            try {
                const response = await fetch('ordavin://localhost' + path);
                const text = await response.text();
                answers[path] = [response.status, response.headers.get('content-type'), text];
            } catch (e) {
                answers[path] = String(e);
            }
        }
        return answers;
    '''

    def fetch_all(self, paths, **kwargs):
        return self.fetch_run(paths, **kwargs).value

    def fetch_run(self, paths, **kwargs):
        run = self.harness(self.server.url('/blank.html'), eval_js=self.FETCH.replace('PATHS', json.dumps(paths)),
                           **kwargs)
        self.assertRan(run)
        return run

    def test_every_path_gets_the_connecting_page(self):
        # Fetched across origins from the page: the read succeeds only because the answers allow
        # the window origin (the harness's start URL).
        answers = self.fetch_all(['/', '/index', '/index/', '/settings', '/x.js', '/x.svg', '/?q=1#f', '/a%20b'])
        for path, answer in answers.items():
            self.assertIsInstance(answer, list, f'{path}: {answer}')
            status, mime, text = answer
            self.assertEqual(status, 200, path)
            self.assertIn('Ordavin · 正在连接…', text, path)
            self.assertEqual(mime, 'image/svg+xml' if path.endswith('.svg') else 'text/html', path)

    def test_a_folder_replaces_the_table_with_the_same_rules(self):
        answers = self.fetch_all(['/x.js', '/links', '/nothing'], assets=PAGES)
        self.assertEqual(answers['/x.js'][:2], [200, 'text/javascript'])
        with open(os.path.join(PAGES, 'x.js'), encoding='utf-8') as f:
            self.assertEqual(answers['/x.js'][2], f.read())
        self.assertEqual(answers['/links'][:2], [200, 'text/html'])  # found at links.html
        self.assertEqual(answers['/nothing'], [500, 'text/plain', 'asset not found: nothing'])

    def test_a_decoded_nul_names_no_file(self):
        # The name goes on down the fall-back chain to the folder's index page; the file before
        # the NUL is served only under its own name.
        folder = os.path.join(PAGES, 'bridge')
        answers = self.fetch_all(['/local_calls.js%00.html', '/local_calls.js%00', '/local_calls.js'], assets=folder)
        with open(os.path.join(folder, 'index.html'), encoding='utf-8') as f:
            index = f.read()
        self.assertEqual(answers['/local_calls.js%00.html'], [200, 'text/html', index])
        self.assertEqual(answers['/local_calls.js%00'], [200, 'text/html', index])
        self.assertEqual(answers['/local_calls.js'][:2], [200, 'text/javascript'])

    def test_host_diagnostics_go_to_glib_log_only_when_asked(self):
        fallback = 'DEBUG ordavin::host::local_origin: Asset `links` not found; fallback to links.html'
        missing = 'ERROR ordavin::host::local_origin: asset not found: nothing'
        cases = {
            # G_MESSAGES_DEBUG value: whether the host's records show
            None: False,
            'Gtk': False,
            'ordavin': True,
            'all': True,
        }
        for value, shown in cases.items():
            with self.subTest(G_MESSAGES_DEBUG=value):
                env = self.env()
                env.pop('G_MESSAGES_DEBUG', None)
                if value is not None:
                    env['G_MESSAGES_DEBUG'] = value
                run = self.fetch_run(['/links', '/nothing'], assets=PAGES, env=env)
                # Both records were made: the fall-back was taken and the missing asset refused.
                self.assertEqual(run.value['/links'][:2], [200, 'text/html'])
                self.assertEqual(run.value['/nothing'][0], 500)
                stderr = run.stderr
                if shown:
                    self.assertRegex(stderr, r'ordavin-DEBUG: [0-9:.]+: ' + re.escape(fallback))
                    self.assertRegex(stderr, r'ordavin-INFO: [0-9:.]+: ' + re.escape(missing))
                else:
                    self.assertNotIn('ordavin::host', stderr)


class Profile(E2ETestCase):
    def test_cookies_and_local_storage_survive_a_restart(self):
        def set_cookie(request):
            return 200, {'Set-Cookie': 'session=kept; Max-Age=3600; Path=/', 'Content-Type': 'text/plain'}, b'ok'
        self.server.route('/set-cookie', set_cookie)

        first = self.harness(self.server.url('/blank.html'), eval_js='''
            await fetch('/set-cookie');
            localStorage.setItem('note', 'kept too');
            return document.cookie;
        ''')
        self.assertRan(first)
        self.assertIn('session=kept', first.value)
        # The profile's folders are named after the program (here the harness).
        self.assertTrue(os.path.isfile(os.path.join(self.profile, 'data', 'ordavin-harness', 'cookies.sqlite')))

        second = self.harness(self.server.url('/blank.html'), eval_js='''
            return [document.cookie, localStorage.getItem('note')];
        ''')
        self.assertRan(second)
        self.assertEqual(second.value, ['session=kept', 'kept too'])

    def test_profiles_are_apart(self):
        other = os.path.join(self._temp, 'other')
        os.makedirs(other)
        run = self.harness(self.server.url('/blank.html'), eval_js='return document.cookie', profile=other)
        self.assertRan(run)
        self.assertEqual(run.value, '')


if __name__ == '__main__':
    unittest.main()
