"""A main-frame load that fails never leaves a blank window or a bare line: the error page names
the address and the reason in words, has a Retry button (Return and F5 work too), tries again by
itself at growing intervals and as soon as the network comes back, never offers to go on past a
certificate problem, and is shown under an opaque origin. A start page that never answers shows
a progress line, then the error page; a network process that ends mid-load shows it too."""
import http.server
import os
import signal
import socket
import socketserver
import ssl
import subprocess
import threading
import time
import unittest

from ordavin_e2e import E2ETestCase, binary, children, harness_args, process_name, wait_until, xdotool
from window_ui import UiProbe

# Evaluated in the main frame after each finished load, reported by the probe.
PAGE_SCRIPT = '''({
  title: document.title,
  text: document.body ? document.body.innerText : '',
  origin: self.origin,
  stored: (() => { try { return localStorage.getItem('secret'); } catch (e) { return 'no storage: ' + e.name; } })(),
  cookie: (() => { try { return document.cookie; } catch (e) { return 'no cookies: ' + e.name; } })(),
  retry: (() => {
    const button = document.getElementById('retry');
    const box = button && button.getBoundingClientRect();
    return box ? [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)] : null;
  })(),
})'''


def free_port():
    """A port nobody listens on (bound and let go; the test listens on it later itself)."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Site:
    """A site of its own on a port of its own, which the test starts and stops (the class's page
    server stays up): answers every GET with a page titled `title`, counting the requests."""

    def __init__(self, port, title='back', tls=None):
        self.requests = 0
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests += 1
                body = (f'<title>{title}</title><p>the page {self.path}</p>'
                        '<script>localStorage.setItem("secret", "kept"); document.cookie = "session=abc";</script>'
                        ).encode()
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.httpd = Server(('127.0.0.1', port), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Refuser:
    """Accepts each connection and resets it at once, noting when: each try of the window shows."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(('127.0.0.1', 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.times = []
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.times.append(time.monotonic())
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
            conn.close()

    def tries(self):
        """Accepts less than half a second apart are one try (the network library may reconnect)."""
        tries = []
        for t in self.times:
            if not tries or t - tries[-1][-1] > 0.5:
                tries.append([t])
            else:
                tries[-1].append(t)
        return [group[0] for group in tries]

    def stop(self):
        self.sock.close()


class ErrorPageCase(E2ETestCase):
    def probe(self, url, retry=None, stall=None, network=None, profile=None):
        env = self.env(profile)
        env['ORDAVIN_UI_PROBE_PAGE_SCRIPT'] = PAGE_SCRIPT
        if retry is not None:
            env['ORDAVIN_UI_PROBE_RETRY_SECONDS'] = str(retry)
        if stall is not None:
            env['ORDAVIN_UI_PROBE_STALL_SECONDS'] = str(stall)
        if network is not None:
            env['ORDAVIN_UI_PROBE_SWITCHED_NETWORK'] = self.write('network', network)
        process = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(url)], env=env)
        return process, UiProbe(process, self.display)

    def error_page(self, ui, title):
        return ui.wait_page_value(lambda v: v and v['title'] == title, f'the error page {title!r}')

    def focus_page(self, ui):
        """Puts the keyboard focus into the page (a click beside the page's own controls)."""
        ui.click_page(20, 20)


class Reasons(ErrorPageCase):
    def test_each_failure_is_named_in_words_with_the_address_and_a_retry(self):
        closed = free_port()
        # A subframe or a fetch that fails is the page's business: the page stays.
        # Once both have failed (the page's own load ends after its frame's), the page goes on to
        # another: a main-frame load that comes after whatever the host made of the failures.
        self.server.route('/frames.html', lambda r: (200, {'Content-Type': 'text/html'}, f"""
            <title>frames</title>
            <script>
              let failed = 0;
              const next = () => {{ if (++failed === 2) location.href = '/after.html'; }};
              fetch('http://127.0.0.1:{closed}/data').catch(next);
              addEventListener('load', next);
            </script>
            <iframe src="http://127.0.0.1:{closed}/frame"></iframe>
            """.encode()))
        self.server.route('/after.html', lambda r: (200, {'Content-Type': 'text/html'}, b'<title>after</title>'))
        process, ui = self.probe(self.server.url('/frames.html'), retry=600)
        ui.wait_page_value(lambda v: v and v['title'] == 'after', 'the next page, after both failures')
        titles = {v['value']['title'] for v in ui.page_values if v.get('value')}
        self.assertLessEqual(titles, {'frames', 'after'}, ui.page_values)
        self.assertFalse([r for r in ui.logs if 'could not be loaded' in r['message']], ui.logs)
        process.kill()
        process.wait()

        cases = [
            # url, network, title, words in the text
            (f'http://127.0.0.1:{closed}/chat', None, 'Connection refused',
             ['127.0.0.1 refused the connection', f'http://127.0.0.1:{closed}/chat']),
            ('http://no-such-host.invalid/', None, 'Server not found',
             ['The address no-such-host.invalid could not be found', 'http://no-such-host.invalid/']),
            ('http://no-such-host.invalid/', 'off', 'No network connection',
             ['not connected to a network', 'no-such-host.invalid']),
        ]
        for url, network, title, words in cases:
            with self.subTest(title=title):
                process, ui = self.probe(url, retry=600, network=network)
                page = self.error_page(ui, title)
                for text in words + ['Retry', 'Trying again in']:
                    self.assertIn(text, page['text'])
                warnings = ui.wait_log(lambda r: r['level'] == 'WARN' and 'could not be loaded' in r['message'],
                                       'a warning about the failed load')
                self.assertIn(url, warnings[0]['message'])
                process.kill()
                process.wait()

    def test_a_certificate_problem_never_offers_to_go_on(self):
        cert, key = os.path.join(self._temp, 'cert.pem'), os.path.join(self._temp, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj',
                        '/CN=127.0.0.1', '-keyout', key, '-out', cert], check=True, capture_output=True)
        site = Site(0, tls=(cert, key))
        self.addCleanup(site.stop)
        url = f'https://127.0.0.1:{site.httpd.server_address[1]}/'
        process, ui = self.probe(url, retry=1)
        page = self.error_page(ui, 'The connection is not secure')
        self.assertIn('The identity of 127.0.0.1 cannot be verified', page['text'])
        self.assertIn('not signed by an authority this computer trusts', page['text'])
        for offer in ('anyway', 'proceed', 'continue', 'accept the risk', 'go on'):
            self.assertNotIn(offer, page['text'].lower())
        self.assertIn('Retry', page['text'])
        # No try by itself at short intervals either: the certificate would fail again. The clock
        # is a second window with the same first wait on a site that resets every connection: once
        # it has tried twice by itself, a timed try of this window would have come too.
        loads = len(ui.page_values)
        refuser = Refuser()
        self.addCleanup(refuser.stop)
        clock, clock_ui = self.probe(f'http://127.0.0.1:{refuser.port}/', retry=1)
        wait_until(lambda: len(refuser.tries()) >= 3 or clock.poll() is not None, 'two tries of the second window')
        self.assertIsNone(clock.poll())
        self.assertEqual(len(ui.page_values), loads, ui.page_values[-3:])
        self.assertEqual(site.requests, 0)


class Safety(ErrorPageCase):
    def test_the_error_page_has_an_opaque_origin_and_shows_a_hostile_address_as_text(self):
        # The site first keeps a secret in its storage and a cookie.
        port = free_port()
        site = Site(port, title='the site')
        process, ui = self.probe(f'http://127.0.0.1:{port}/')
        first = ui.wait_page_value(lambda v: v and v['title'] == 'the site', 'the site')
        self.assertEqual(first['origin'], f'http://127.0.0.1:{port}')
        process.kill()
        process.wait()
        site.stop()
        # Then it is down, and the address carries markup and script text.
        hostile = (f"http://127.0.0.1:{port}/x'\"><img src=x onerror=\"document.title='pwned'\">"
                   "</p><script>document.title='pwned'</script>?q=</script><b>&amp;")
        process, ui = self.probe(hostile, retry=600)
        page = self.error_page(ui, 'Connection refused')
        # Shown under no site's origin: the failed site's storage and cookies are out of its reach.
        self.assertEqual(page['origin'], 'null')
        self.assertTrue(page['stored'].startswith('no storage'), page)
        self.assertNotIn('session=abc', page['cookie'])
        self.assertIn(f"http://127.0.0.1:{port}/x'", page['text'])
        # Read when the load had finished: an injected script runs as it is parsed, and an injected
        # image's error comes before the end of the load it holds up.
        titles = {v['value']['title'] for v in ui.page_values if v.get('value')}
        self.assertNotIn('pwned', titles, ui.page_values)
        self.assertNotEqual(ui.latest['pages'][0]['title'], 'pwned')


class Retrying(ErrorPageCase):
    def test_return_f5_and_the_button_retry(self):
        for how in ('Return', 'F5', 'button'):
            with self.subTest(how=how):
                port = free_port()
                process, ui = self.probe(f'http://127.0.0.1:{port}/', retry=600)
                page = self.error_page(ui, 'Connection refused')
                site = Site(port)
                try:
                    if how == 'button':
                        ui.click_page(*page['retry'])
                    else:
                        self.focus_page(ui)
                        xdotool(self.display, 'key', how)
                    ui.wait_page_value(lambda v: v and v['title'] == 'back', f'the page again after {how}')
                    self.assertEqual(site.requests, 1)
                finally:
                    site.stop()
                process.kill()
                process.wait()

    def test_it_tries_again_at_growing_intervals(self):
        refuser = Refuser()
        self.addCleanup(refuser.stop)
        process, ui = self.probe(f'http://127.0.0.1:{refuser.port}/', retry=1.5)
        self.error_page(ui, 'The connection was interrupted')
        wait_until(lambda: len(refuser.tries()) >= 5 or process.poll() is not None, 'five tries', timeout=120)
        self.assertIsNone(process.poll(), f'the window ended: {ui.other[-20:]}')
        tries = refuser.tries()
        gaps = [b - a for a, b in zip(tries, tries[1:])]
        # 1.5, 3, 6, 12 s: each wait longer than the one before by far more than a busy machine's delay.
        for shorter, longer in zip(gaps, gaps[1:]):
            self.assertGreater(longer, shorter * 1.4, gaps)

    def test_it_reloads_when_the_network_comes_back(self):
        port = free_port()
        process, ui = self.probe(f'http://127.0.0.1:{port}/', retry=600, network='on')
        self.error_page(ui, 'Connection refused')
        site = Site(port)
        self.addCleanup(site.stop)
        back = lambda r: 'the network is back' in r['message']
        self.write('network', 'off')  # the network goes
        ui.wait_line('network: off')  # and the host has heard of it
        self.assertFalse([r for r in ui.logs if back(r)], ui.logs)  # nothing to try without a network
        self.write('network', 'on')  # and comes back
        ui.wait_log(back, 'that the page is tried again')
        ui.wait_page_value(lambda v: v and v['title'] == 'back', 'the page once the network is back', timeout=30)
        self.assertEqual(site.requests, 1)


class SilentStartPage(ErrorPageCase):
    def test_a_start_page_that_never_answers_shows_a_progress_line_then_the_error_page(self):
        answer = threading.Event()
        self.addCleanup(answer.set)

        def page(request):
            if not answer.is_set():
                answer.wait(120)  # accepted, and silent
                return None
            return 200, {'Content-Type': 'text/html'}, b'<title>answered</title>at last'
        self.server.route('/silent.html', page)
        process, ui = self.probe(self.server.url('/silent.html'), stall=4, retry=600)
        self.wait_for(lambda: any(path == '/silent.html' for _, path in self.server.requests), 'the request')
        # Loading, and shown as loading.
        ui.wait(lambda s: s['progress'], 'a progress line')
        self.assertEqual(ui.page_values, [])
        # No progress for the set time: the error page, saying the service is not answering.
        page = self.error_page(ui, 'The service is not answering')
        self.assertIn('127.0.0.1 accepted the connection but has sent no answer for 4 seconds', page['text'])
        self.assertIn('Retry', page['text'])
        ui.wait(lambda s: not s['progress'], 'no progress line on the error page')
        # It answers now: Retry brings the page, and the line goes once it is there.
        answer.set()
        self.focus_page(ui)
        xdotool(self.display, 'key', 'Return')
        ui.wait_page_value(lambda v: v and v['title'] == 'answered', 'the page once it answers')
        ui.wait(lambda s: not s['progress'], 'no progress line once the page is there')


class NetworkProcessEnd(ErrorPageCase):
    def test_a_network_process_that_ends_mid_load_shows_the_error_page_with_its_retry(self):
        answer = threading.Event()
        self.addCleanup(answer.set)

        def page(request):
            if not answer.is_set():
                answer.wait(120)
                return None
            return 200, {'Content-Type': 'text/html'}, b'<title>answered</title>at last'
        self.server.route('/slow.html', page)
        process, ui = self.probe(self.server.url('/slow.html'), retry=600)
        self.wait_for(lambda: any(path == '/slow.html' for _, path in self.server.requests), 'the request')
        network = [pid for pid in children(process.pid) if process_name(pid).startswith('WebKitNetwork')]
        self.assertTrue(network, 'no network process to end')
        for pid in network:
            os.kill(pid, signal.SIGKILL)
        page = self.error_page(ui, 'The connection was interrupted')
        self.assertIn('The connection to 127.0.0.1 ended before the page arrived', page['text'])
        self.assertIn('Retry', page['text'])
        answer.set()
        self.focus_page(ui)
        xdotool(self.display, 'key', 'Return')
        ui.wait_page_value(lambda v: v and v['title'] == 'answered', 'the page after Retry')


if __name__ == '__main__':
    unittest.main()
