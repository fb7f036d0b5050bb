"""What the host adds around the page for its user, in the real web view: the browser's shortcut
keys and find bar, spelling in editable fields and the page's colour scheme.

Keys are typed with xdotool into the focused window. Pages tell the test what reached them with
beacons to /signal/<name> that the page server logs (tests/e2e/pages/browser/keys.html), so a
test first sees that a key arrived and then what came of it."""
import json
import os
import select
import shutil
import socket
import subprocess
import threading
import unittest

from ordavin_e2e import (E2ETestCase, binary, probe_events, read_stderr_until, send_close_request, wait_for_window,
                         windows_of, xdotool)
from window_ui import UiProbe

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS_PAGE = os.path.join(HERE, 'pages', 'browser', 'keys.html')
EVENTS_PAGES = os.path.join(HERE, 'pages', 'events')


class BrowserCase(E2ETestCase):
    def start_on(self, path, program='ORDAVIN_HARNESS', env=None):
        """Starts the host on a page of the page server; returns it and its window."""
        process = self.start([binary(program), '--url', self.server.url(path)], env=env)
        wid = wait_for_window(self.display, process.pid)[0]
        return process, wid


class ShortcutKeys(BrowserCase):
    def test_reload_keys_reload_and_the_hard_ones_bypass_the_cache(self):
        loads = []  # the Cache-Control header of each request for the page

        def page(request):
            loads.append(request.headers.get('Cache-Control'))
            with open(KEYS_PAGE, 'rb') as f:
                return 200, {'Content-Type': 'text/html'}, f.read()
        self.server.route('/browser/reload.html', page)
        host, wid = self.start_on('/browser/reload.html?page=r')
        self.wait_signal('r:load', host)
        self.focus_page(host, wid, 'r')
        cases = (('F5', 'F5', None), ('ctrl+r', 'ctrl+r', None), ('ctrl+shift+r', 'ctrl+shift+R', 'no-cache'),
                 ('ctrl+F5', 'ctrl+F5', 'no-cache'), ('shift+F5', 'shift+F5', 'no-cache'))
        for key, name, cache_control in cases:
            with self.subTest(key=key):
                before = len(loads)
                self.press(key, 'r', name, host)
                self.wait_for(lambda: len(loads) > before, f'a reload after {key}', host)
                self.assertEqual(loads[before:], [cache_control])
                self.wait_signal('r:load', host, before + 1)

    def follow_link(self, host, wid, page):
        """Clicks the link of keys.html (a user's navigation, which history keeps)."""
        self.wait_signal('a:load', host)
        xdotool(self.display, 'mousemove', '--window', wid, 60, 220, 'click', 1)
        self.wait_signal(f'{page}:load', host)
        self.focus_page(host, wid, page)

    def test_alt_left_and_alt_right_walk_the_history(self):
        host, wid = self.start_on('/browser/keys.html?page=a&next=b')
        self.follow_link(host, wid, 'b')
        self.press('alt+Left', 'b', 'alt+ArrowLeft', host)
        self.wait_signal('a:show', host, 2)
        self.press('alt+Right', 'a', 'alt+ArrowRight', host)
        self.wait_signal('b:show', host, 2)

    def test_the_mouse_back_and_forward_buttons_walk_the_history_unless_the_page_takes_them(self):
        host, wid = self.start_on('/browser/keys.html?page=a&next=b')
        self.follow_link(host, wid, 'b')
        # Buttons 8 and 9 over the page (the pointer is still where the link was clicked).
        xdotool(self.display, 'click', 8)
        self.wait_signal('a:show', host, 2)
        xdotool(self.display, 'click', 9)
        self.wait_signal('b:show', host, 2)

        # A page that takes them keeps them: it saw both presses, and nothing moved. The reload
        # key afterwards goes through the same host after the page's report of the presses, so
        # once its load is there, a navigation the buttons had started would have been too.
        host.kill()
        host.wait()
        self.server.requests.clear()
        host, wid = self.start_on('/browser/keys.html?page=a&next=d&preventbuttons')
        self.follow_link(host, wid, 'd')
        for button in (8, 9):
            count = self.signals().count('d:buttonup:0') + 1
            xdotool(self.display, 'click', button)
            self.wait_signal('d:buttonup:0', host, count)
        self.press('F5', 'd', 'F5', host)
        self.wait_signal('d:show', host, 2)
        signals = self.signals()
        self.assertEqual((signals.count('a:show'), signals.count('d:show')), (1, 2), signals)

    def test_escape_stops_a_load_in_progress(self):
        release, held, given_up = threading.Event(), threading.Event(), threading.Event()
        self.addCleanup(release.set)

        def held_image(request):
            # Answers once the test lets go, unless the browser gives up on the request first.
            held.set()
            connection = request.connection
            while not release.is_set():
                if select.select([connection], [], [], 0.1)[0]:
                    try:
                        closed = connection.recv(1, socket.MSG_PEEK) == b''
                    except OSError:
                        closed = True
                    if closed:
                        given_up.set()
                        return None
            return 200, {'Content-Type': 'image/gif'}, b''
        self.server.route('/browser/hold', held_image)
        host, wid = self.start_on('/browser/keys.html?page=s&hold')
        self.wait_signal('s:ready', host)
        self.focus_page(host, wid, 's')
        self.wait_for(held.is_set, 'the image request held', host)
        self.assertFalse(given_up.is_set(), 'the image request ended before Escape')
        self.press('Escape', 's', 'Escape', host)
        self.wait_for(given_up.is_set, 'the held image request given up', host, timeout=15)
        self.assertNotIn('s:load', self.signals())

    def test_ctrl_p_opens_the_print_dialog(self):
        host, wid = self.start_on('/browser/keys.html?page=p')
        self.wait_signal('p:load', host)
        self.focus_page(host, wid, 'p')
        self.press('ctrl+p', 'p', 'ctrl+p', host)

        def dialog():
            return xdotool(self.display, 'search', '--all', '--onlyvisible', '--pid', host.pid, '--name', '^Print$',
                           check=False).split()
        self.wait_for(dialog, 'the print dialog', host, timeout=30)
        send_close_request(self.display, int(dialog()[0]))  # cancels it
        self.wait_for(lambda: not dialog(), 'the print dialog closed', host)
        self.assertEqual(windows_of(self.display, str(host.pid)), [wid])

    def test_keys_the_page_takes_stay_the_pages(self):
        host, wid = self.start_on('/browser/keys.html?page=a&next=b&prevent')
        self.follow_link(host, wid, 'b')
        keys = (('F5', 'F5'), ('ctrl+r', 'ctrl+r'), ('ctrl+shift+r', 'ctrl+shift+R'), ('ctrl+F5', 'ctrl+F5'),
                ('alt+Left', 'alt+ArrowLeft'), ('ctrl+p', 'ctrl+p'), ('ctrl+f', 'ctrl+f'), ('x', 'x'))
        for key, name in keys:
            self.press(key, 'b', name, host)  # 'x' too: no find bar took the typing
        # A harmless key after them all. The web view hands the page one key at a time and the
        # host acts on a key the page left alone before the next goes out, so by the time this one
        # arrives whatever the keys above would have started has started: a reload has asked the
        # page server for the page before this key's signal.
        self.press('shift', 'b', 'shift+Shift', host)
        signals = self.signals()
        self.assertEqual((signals.count('b:load'), signals.count('a:show')), (1, 1), signals)
        page_loads = [path for method, path in self.server.requests if path.startswith('/browser/keys.html?page=b')]
        self.assertEqual(len(page_loads), 1, page_loads)
        self.assertEqual(windows_of(self.display, str(host.pid)), [wid])  # no print dialog


def screen_colours(display, rects, shot='-'):
    """The colour most pixels of each screen rectangle (x, y, width, height) have, as [r, g, b];
    with `shot`, the whole screen is saved there as a PNG too."""
    result = subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'screen_pixels.py'), shot,
                             *(','.join(str(v) for v in rect) for rect in rects)],
                            env={**os.environ, 'DISPLAY': display}, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f'the screen could not be read: {result.stderr}')
    return json.loads(result.stdout)


def near(colour, expected, tolerance=12):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class FindBar(BrowserCase):
    MATCH, CURRENT = (0xff, 0xe4, 0x5c), (0xff, 0x92, 0x32)  # the host's highlight colours

    def layout(self):
        found = [s for s in self.signals() if s.startswith('find:layout:')]
        return json.loads(found[-1][len('find:layout:'):])

    def open_bar(self, ui):
        """Ctrl+F in the loaded page; the web view's place before the bar opened."""
        self.wait_for(lambda: any(s.startswith('find:layout:') for s in self.signals()), 'the page laid out',
                      ui.process)
        closed = ui.wait(lambda s: s['pages'], 'the page')['pages'][0]
        ui.click_page(600, 400)  # below the matches: the focus goes into the page
        xdotool(self.display, 'key', 'ctrl+f')
        ui.wait(lambda s: any(b['label'] == 'Next match (Enter)' for b in s['buttons']), 'the find bar')
        return closed

    def test_the_bar_tells_the_current_match_s_place_and_highlights_every_match_light_and_dark(self):
        for query in ('', '?dark'):
            with self.subTest(page=query or 'light'):
                self.server.requests.clear()
                ui = UiProbe(self.start([binary('ORDAVIN_UI_PROBE'), '--url', self.server.url('/browser/find.html' + query)]),
                             self.display)
                closed = self.open_bar(ui)
                xdotool(self.display, 'type', '--delay', '50', 'needle')
                # Seven visible matches (case aside, one across a bold part); none hidden or in a script.
                ui.wait_label('1 of 7')
                # The bar sits above the page, which moved down for it: it covers nothing of the
                # page, whose own header is still at the page's top.
                snapshot = ui.latest
                page = snapshot['pages'][0]
                bar_buttons = [b for b in snapshot['buttons'] if b['label'] in ('Previous match (Shift+Enter)', 'Next match (Enter)')]
                self.assertGreater(page['y'], closed['y'])
                self.assertTrue(all(b['y'] < page['y'] for b in bar_buttons), (bar_buttons, page))
                for key, label in (('Return', '2 of 7'), ('Return', '3 of 7')):
                    xdotool(self.display, 'key', key)
                    ui.wait_label(label)
                # Every match highlighted, the current one (the third) in a colour of its own;
                # the page's header keeps its colour.
                layout = self.layout()
                rects = [(page['x'] + x, page['y'] + y, w, h) for x, y, w, h in layout['matches']]
                hx, hy, hw, hh = layout['header']
                shot = os.path.join(self._temp, 'find.png')
                seen = []

                def painted():
                    # The count comes back before the page has painted: the screen is read until it shows them.
                    seen[:] = screen_colours(self.display, rects + [(page['x'] + hx, page['y'] + hy, hw, hh)], shot)
                    *matches, header = seen
                    return (near(matches[2], self.CURRENT) and near(header, (0x30, 0x50, 0xa0), 4) and
                            all(near(c, self.MATCH) for i, c in enumerate(matches) if i != 2))
                try:
                    self.wait_for(painted, 'the matches highlighted', ui.process, timeout=30)
                finally:
                    if os.environ.get('ORDAVIN_SHOTS'):
                        shutil.copy(shot, os.path.join(os.environ['ORDAVIN_SHOTS'], f'find-{query[1:] or "light"}.png'))
                self.assertTrue(seen, shot)
                # Through the end and round, both ways, with each key of the bar.
                steps = (('Return', '4 of 7'), ('Return', '5 of 7'), ('Return', '6 of 7'), ('Return', '7 of 7'),
                         ('Return', '1 of 7'), ('shift+Return', '7 of 7'), ('F3', '1 of 7'), ('shift+F3', '7 of 7'),
                         ('ctrl+g', '1 of 7'), ('ctrl+shift+g', '7 of 7'), ('shift+Return', '6 of 7'))
                for key, label in steps:
                    xdotool(self.display, 'key', key)
                    ui.wait_label(label)
                # Closed: the highlights go and the current match stays selected.
                xdotool(self.display, 'key', 'Escape')
                self.wait_signal('find:selected:needle#6', ui.process)
                ui.wait(lambda s: not any(b['label'] == 'Next match (Enter)' for b in s['buttons']), 'the bar closed')
                colours = screen_colours(self.display, [(page['x'] + x, closed['y'] + y, w, h)
                                                        for x, y, w, h in layout['matches'][:5]])
                self.assertFalse(any(near(c, self.MATCH) or near(c, self.CURRENT) for c in colours), colours)
                # Ctrl+F again: the text is searched again and selected, so typing replaces it.
                xdotool(self.display, 'key', 'ctrl+f')
                ui.wait_label('1 of 7')
                xdotool(self.display, 'type', '--delay', '50', 'kiwi')
                ui.wait_label('No matches')
                xdotool(self.display, 'key', 'Escape')
                ui.process.kill()
                ui.wait_exit()


class Spelling(BrowserCase):
    def test_a_misspelt_word_gets_suggestions_in_the_context_menu(self):
        self.assertTrue(os.path.exists('/usr/share/hunspell/en_US.dic'),
                        'the American English dictionary is missing: run scripts/setup-deps')
        env = self.env()
        env.update({'LANGUAGE': '', 'LC_ALL': 'C.UTF-8', 'LANG': 'C.UTF-8'})  # American English
        probe, wid = self.start_on('/browser/spelling.html', program='ORDAVIN_SEAM_PROBE', env=env)
        self.wait_signal('focus', probe)
        xdotool(self.display, 'mousemove', '--window', wid, 400, 120, 'click', 1)
        xdotool(self.display, 'type', '--delay', '30', 'wrold is here ')
        self.wait_signal('input:wrold is here ', probe)
        # The spelling check runs once a word is done, on its own time: the menu is opened on
        # "wrold" until it offers guesses, and the keys go to it only once it is on the screen.
        stderr = ''
        for _ in range(20):
            xdotool(self.display, 'mousemove', '--window', wid, 60, 45, 'click', 3)
            text = read_stderr_until(probe, lambda events: any(e['type'] == 'context-menu' for e in events))
            stderr += text
            menus = [e['actions'] for e in probe_events(text) if e['type'] == 'context-menu']
            self.assertTrue(menus, f'no context menu; stderr:\n{stderr}')
            wait_for_window(self.display, probe.pid, count=2)  # the menu
            if menus[-1][0] == 'spelling-guess':
                break
            xdotool(self.display, 'key', 'Escape')
            self.wait_for(lambda: len(windows_of(self.display, probe.pid)) == 1, 'the menu closed', probe)
        xdotool(self.display, 'key', 'Down', 'Return')  # the first suggestion
        self.wait_signal('input:world is here ', probe)

        send_close_request(self.display, wid)
        run = self.wait_exit(probe)
        menus = [e['actions'] for e in probe_events(stderr + run.stderr) if e['type'] == 'context-menu']
        self.assertEqual(menus[-1][0], 'spelling-guess', run)
        self.assertIn('ignore-spelling', menus[-1])


class ColourScheme(E2ETestCase):
    def test_the_theme_command_tells_the_scheme_the_page_is_given(self):
        prefer_dark = '[Settings]\ngtk-application-prefer-dark-theme=1\n'
        dark_name = '[Settings]\ngtk-theme-name=Adwaita-dark\n'
        cases = (  # GTK_THEME, the user's GTK settings, the scheme
            (None, None, 'light'),
            ('Adwaita:dark', None, 'dark'),
            ('Adwaita-dark', None, 'dark'),
            (None, prefer_dark, 'dark'),
            (None, dark_name, 'dark'),
            ('Adwaita', dark_name, 'light'),  # the forced theme wins over the configured one
        )
        for forced, settings, scheme in cases:
            with self.subTest(GTK_THEME=forced, settings=settings):
                profile = os.path.join(self._temp, f'profile-{len(os.listdir(self._temp))}')
                env = self.env(profile)
                if forced is not None:
                    env['GTK_THEME'] = forced
                if settings is not None:
                    os.makedirs(os.path.join(env['XDG_CONFIG_HOME'], 'gtk-3.0'))
                    with open(os.path.join(env['XDG_CONFIG_HOME'], 'gtk-3.0', 'settings.ini'), 'w') as f:
                        f.write(settings)
                run = self.harness('ordavin://localhost/index.html', assets=EVENTS_PAGES, env=env, eval_js='''
                    const theme = await window.__ORDAVIN_BRIDGE__.invoke('plugin:window|theme');
                    return [theme, matchMedia('(prefers-color-scheme: dark)').matches];
                ''')
                self.assertRan(run)
                self.assertEqual(run.value, [scheme, scheme == 'dark'])


if __name__ == '__main__':
    unittest.main()
