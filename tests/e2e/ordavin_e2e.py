"""Driver for end-to-end tests: a private X server, a page server on 127.0.0.1, and runs of the
program or the harness with an isolated browser profile.

Typical use in a unittest module:

    from ordavin_e2e import E2ETestCase

    class Pages(E2ETestCase):
        def test_title(self):
            result = self.harness(self.server.url('/title.html'), eval_js='return document.title')
            self.assertEqual(result.value, 'x')

E2ETestCase starts one Xvfb and one page server per test class (CTest runs each module as its
own test, so every test has its own display) and gives each test a fresh profile folder.
Binaries come from the environment: ORDAVIN_PROGRAM, ORDAVIN_HARNESS (set by CTest).
"""
import ctypes
import ctypes.util
import http.server
import json
import os
import random
import re
import select
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, 'pages')


def binary(name):
    path = os.environ.get(name)
    if not path:
        raise unittest.SkipTest(f'{name} is not set (run through CTest)')
    return path


def wait_until(found, what, timeout=60, process=None, detail=None):
    """Polls found() until it returns something true and returns that, or fails after `timeout`
    seconds (generous: the suite runs on machines whose cores are busy with other work). With a
    process, fails as soon as it has ended; detail() adds to the failure message."""
    deadline = time.monotonic() + timeout
    while True:
        value = found()
        if value:
            return value
        if process is not None and process.poll() is not None:
            value = found()  # what it did just before it ended counts
            if value:
                return value
            raise AssertionError(f'the process ended before {what} (status {process.returncode})'
                                 + (f'; {detail()}' if detail else ''))
        if time.monotonic() >= deadline:
            raise AssertionError(f'{what} did not happen within {timeout} s' + (f'; {detail()}' if detail else ''))
        time.sleep(0.05)


# ---- X server ---------------------------------------------------------------------------------

class Xvfb:
    """An Xvfb on a display number of its own. The number is drawn at random from a wide range
    (and drawn again while it is taken) rather than the lowest free one: a server that is still
    shutting down removes its socket file after its lock, and would take the socket of a new
    server that just claimed the same number. Clients outside the network namespace of the
    display (the sandboxed web process) reach it only through that file."""

    def __init__(self, width=1920, height=1080, depth=24):
        self.size = (width, height)
        for _ in range(20):
            number = random.randrange(100, 30000)
            if os.path.exists(f'/tmp/.X{number}-lock'):
                continue
            if self._start(number, width, height, depth):
                self.display = f':{number}'
                return
        raise RuntimeError('Xvfb did not start')

    def _start(self, number, width, height, depth):
        """Starts the server on :number; False when it did not come up (the number was taken)."""
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', f':{number}', '-displayfd', str(write_fd), '-screen', '0', f'{width}x{height}x{depth}',
             '-nolisten', 'tcp', '-noreset'],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        ready = b''
        deadline = time.monotonic() + 15
        while not ready.endswith(b'\n'):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_fd], [], [], remaining)[0]:
                break
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            ready += chunk
        os.close(read_fd)
        if ready.strip() == str(number).encode():
            return True
        self.stop()
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ---- page server ------------------------------------------------------------------------------

class PageServer:
    """Serves tests/e2e/pages (or another folder) on 127.0.0.1 at a free port. Routes added with
    route() answer before the files: handler(request) -> (status, headers dict, body), where body
    is bytes, or an iterable of byte chunks written as they come (the connection then closes
    after the last; a Content-Length among the headers is sent as it is), or None to close the
    connection without an answer."""

    def __init__(self, root=PAGES):
        routes = self.routes = {}
        self.requests = []
        requests = self.requests

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header('Cache-Control', 'no-store')
                super().end_headers()

            def _route(self):
                path = urllib.parse.urlsplit(self.path).path
                requests.append((self.command, self.path))
                handler = routes.get(path)
                if handler is None:
                    return False
                length = int(self.headers.get('Content-Length') or 0)
                self.body = self.rfile.read(length) if length else b''
                answer = handler(self)
                if answer is None:
                    self.close_connection = True
                    return True
                status, headers, body = answer
                self.send_response(status)
                for key, value in headers.items():
                    self.send_header(key, value)
                if isinstance(body, (bytes, bytearray)):
                    self.send_header('Content-Length', str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return True
                self.close_connection = True
                self.end_headers()
                for chunk in body:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                return True

            def do_GET(self):
                if not self._route():
                    super().do_GET()

            def do_POST(self):
                if not self._route():
                    self.send_error(404)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.httpd = Server(('127.0.0.1', 0), Handler)
        self.port = self.httpd.server_address[1]
        self.origin = f'http://127.0.0.1:{self.port}'
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path='/'):
        return self.origin + path

    def route(self, path, handler):
        self.routes[path] = handler

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# ---- runs -------------------------------------------------------------------------------------

class Run:
    """A finished run: returncode, stdout, stderr, and the --eval value when there is one."""

    def __init__(self, returncode, stdout, stderr, elapsed):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.elapsed = elapsed

    @property
    def value(self):
        lines = [line for line in self.stdout.splitlines() if line.strip()]
        if not lines:
            raise AssertionError(f'no value printed (status {self.returncode}); stderr:\n{self.stderr}')
        return json.loads(lines[-1])

    def __repr__(self):
        return f'Run(status={self.returncode}, stdout={self.stdout!r}, stderr={self.stderr[-2000:]!r})'


def profile_env(profile, display):
    """The environment of one run: its own display and browser profile, no session bus (so that
    nothing starts one of its own), no accessibility bus."""
    env = dict(os.environ)
    for key in ('DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY'):
        env.pop(key, None)
    env.update({
        'DISPLAY': display,
        'HOME': profile,
        'XDG_DATA_HOME': os.path.join(profile, 'data'),
        'XDG_CACHE_HOME': os.path.join(profile, 'cache'),
        'XDG_CONFIG_HOME': os.path.join(profile, 'config'),
        'XDG_RUNTIME_DIR': os.path.join(profile, 'runtime'),
        'NO_AT_BRIDGE': '1',
        'GDK_BACKEND': 'x11',
    })
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
    return env


def harness_args(url, eval_file=None, assets=None, label=None, timeout=None, test_commands=False):
    args = ['--url', url]
    if assets:
        args += ['--assets', assets]
    if label:
        args += ['--label', label]
    if eval_file:
        args += ['--eval', eval_file]
    if timeout is not None:
        args += ['--timeout', str(timeout)]
    if test_commands:
        args += ['--test-commands']
    return args


# ---- X helpers --------------------------------------------------------------------------------

def xdotool(display, *args, check=True):
    result = subprocess.run(['xdotool', *map(str, args)], env={**os.environ, 'DISPLAY': display},
                            capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise AssertionError(f'xdotool {args} failed: {result.stderr}')
    return result.stdout


# A drag from the drag source (drag_source.py, at the top-left corner of the screen) into the
# middle of a centred window, in steps small enough for GTK to see a drag begin.
DRAG_INTO_THE_MIDDLE = ((75, 50), (90, 60), (200, 120), (500, 400), (800, 500), (820, 510))


def mouse_drag(display, points):
    """Presses the left button at the first point, moves through the others and lets go at the last."""
    (x, y), *rest = points
    xdotool(display, 'mousemove', x, y, 'mousedown', 1)
    for x, y in rest:
        time.sleep(0.15)
        xdotool(display, 'mousemove', x, y)
    time.sleep(0.3)
    xdotool(display, 'mouseup', 1)


def windows_of(display, pid, visible_only=True):
    """X window ids of a process's top-level windows that carry a name (both conditions: xdotool's
    search takes a window that meets either by default)."""
    args = ['search', '--all']
    if visible_only:
        args.append('--onlyvisible')
    args += ['--pid', pid, '--name', '.']
    out = xdotool(display, *args, check=False)
    return [int(line) for line in out.split()]


def windows_named(display, name):
    """Visible windows whose name is exactly `name`."""
    return xdotool(display, 'search', '--onlyvisible', '--name', f'^{name}$', check=False).split()


def wait_for_window(display, pid, timeout=60, count=1):
    def found():
        windows = windows_of(display, pid)
        return windows if len(windows) >= count else None
    return wait_until(found, f'{count} window(s) of pid {pid}', timeout)


def window_name(display, wid):
    return xdotool(display, 'getwindowname', wid).rstrip('\n')


def window_geometry(display, wid):
    """(x, y, width, height) of the window's client area in root coordinates."""
    out = subprocess.run(['xwininfo', '-id', str(wid)], env={**os.environ, 'DISPLAY': display},
                         capture_output=True, text=True, timeout=30).stdout

    def field(name):
        return int(re.search(rf'{name}:\s+(-?\d+)', out).group(1))
    return field('Absolute upper-left X'), field('Absolute upper-left Y'), field('Width'), field('Height')


def xprop(display, wid, *names):
    return subprocess.run(['xprop', '-id', str(wid), *names], env={**os.environ, 'DISPLAY': display},
                          capture_output=True, text=True, timeout=30).stdout


def min_size_hint(display, wid):
    out = xprop(display, wid, 'WM_NORMAL_HINTS')
    match = re.search(r'program specified minimum size: (\d+) by (\d+)', out)
    return (int(match.group(1)), int(match.group(2))) if match else None


def _xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class _ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('atom', ctypes.c_ulong),
                ('time', ctypes.c_ulong), ('state', ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [('client', _ClientMessage), ('property', _PropertyEvent), ('pad', ctypes.c_long * 24)]


def _server_time(x11, dpy):
    """The X server's current time, as a window manager stamps its messages: the time of a
    PropertyNotify for an empty append to a window of our own (the ICCCM's way to get one)."""
    property_change_mask = 1 << 22
    own = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
    try:
        x11.XSelectInput(dpy, own, property_change_mask)
        atom = x11.XInternAtom(dpy, b'ORDAVIN_E2E_TIME', 0)
        x11.XChangeProperty(dpy, own, atom, 31, 8, 2, b'', 0)  # XA_STRING, PropModeAppend
        event = _XEvent()
        x11.XWindowEvent(dpy, own, property_change_mask, ctypes.byref(event))
        return event.property.time
    finally:
        x11.XDestroyWindow(dpy, own)


def send_close_request(display, wid):
    """What a window manager sends when the user clicks the close button: a WM_DELETE_WINDOW
    client message (xdotool has no such command), stamped with the server's time as a window
    manager stamps it. GTK drops one that carries CurrentTime (0) in some of the tries."""
    x11 = _xlib()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f'cannot open display {display}')
    try:
        event = _XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = wid
        event.client.message_type = x11.XInternAtom(dpy, b'WM_PROTOCOLS', 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0)
        event.client.data[1] = _server_time(x11, dpy)
        x11.XSendEvent(dpy, wid, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


# ---- stand-ins for the system's programs ------------------------------------------------------

RECORDER = '''#!/usr/bin/python3
import json, os, sys
with open({out!r}, 'a', encoding='utf-8') as f:
    f.write(json.dumps([os.path.basename(sys.argv[0]), *sys.argv[1:]]) + '\\n')
'''


class OpenRecorder:
    """Stands in for the programs an external open reaches: a desktop handler registered as the
    default for `schemes` (in the XDG folders of `env`) and fake `programs` on PATH. Each records
    one JSON line holding its whole argument list, its own name first; `env` is changed in place
    so that runs started with it find them."""

    def __init__(self, folder, env, schemes=('https',), programs=('firefox',)):
        self.path = os.path.join(folder, 'records.jsonl')
        bin_dir = self.bin_dir = os.path.join(folder, 'bin')
        os.makedirs(bin_dir)
        for name in ('record-handler', *programs):
            program = os.path.join(bin_dir, name)
            with open(program, 'w', encoding='utf-8') as f:
                f.write(RECORDER.format(out=self.path))
            os.chmod(program, 0o755)
        applications = os.path.join(env['XDG_DATA_HOME'], 'applications')
        os.makedirs(applications, exist_ok=True)
        types = ''.join(f'x-scheme-handler/{scheme};' for scheme in schemes)
        with open(os.path.join(applications, 'ordavin-test-recorder.desktop'), 'w', encoding='utf-8') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n'
                    f'Exec={os.path.join(bin_dir, "record-handler")} %u\nMimeType={types}\n')
        os.makedirs(env['XDG_CONFIG_HOME'], exist_ok=True)
        with open(os.path.join(env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w', encoding='utf-8') as f:
            f.write('[Default Applications]\n' + ''.join(
                f'x-scheme-handler/{scheme}=ordavin-test-recorder.desktop\n' for scheme in schemes))
        # The fake programs, and otherwise the system's own folders only (no real browser).
        env['PATH'] = bin_dir + ':/usr/bin:/bin'

    def records(self):
        try:
            with open(self.path, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def running(self):
        """Whether a stand-in is still running (its command line names its folder)."""
        needle = (self.bin_dir + '/').encode()
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/cmdline', 'rb') as f:
                    if needle in f.read():
                        return True
            except OSError:
                pass
        return False

    def wait(self, count, timeout=60):
        """The records once `count` have arrived and no stand-in is still running. The host starts
        a launch before it answers the call (or handles the click) that asked for it, so once the
        test has seen those answered, a launch that was made has either recorded itself by then or
        is still running: what is missing afterwards was never launched."""
        wait_until(lambda: len(self.records()) >= count and not self.running(), f'{count} launch records',
                   timeout, detail=lambda: f'records: {self.records()}')
        return self.records()


# ---- process helpers --------------------------------------------------------------------------

def probe_events(stderr):
    """The events the seam probe reported on stderr ("probe: " and the JSON)."""
    return [json.loads(line[len('probe: '):]) for line in stderr.splitlines() if line.startswith('probe: ')]


def wait_line(process, timeout=60):
    """The next line the running process writes to stdout (without its end), or None if none
    comes within `timeout` seconds."""
    if not select.select([process.stdout], [], [], timeout)[0]:
        return None
    return process.stdout.readline().rstrip('\n')


def read_stderr_until(process, done, timeout=60):
    """What the running process has written to stderr, read as it comes until done(events) holds
    for the probe events in it, or the deadline passes."""
    text = b''
    deadline = time.monotonic() + timeout
    fd = process.stderr.fileno()
    while not done(probe_events(text.decode(errors='replace'))) and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.2)[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            text += chunk
    return text.decode(errors='replace')


def status_kib(pid, field):
    """A memory figure of one process in KiB from /proc/<pid>/status (VmRSS: resident now,
    VmHWM: the most it has been resident); 0 once the process is gone."""
    try:
        with open(f'/proc/{pid}/status') as status:
            for line in status:
                if line.startswith(field + ':'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_kib(pid):
    """Resident memory of one process in KiB (VmRSS)."""
    return status_kib(pid, 'VmRSS')


def pss_kib(pid):
    """Proportional set size in KiB: resident memory with shared pages split among their users."""
    try:
        with open(f'/proc/{pid}/smaps_rollup') as rollup:
            for line in rollup:
                if line.startswith('Pss:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    """Every descendant process id."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            with open(f'/proc/{parent}/task/{parent}/children') as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        found += kids
        todo += kids
    return found


def process_name(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            return f.read().strip()
    except OSError:
        return ''


# ---- the test case base -----------------------------------------------------------------------

class E2ETestCase(unittest.TestCase):
    """One Xvfb and one page server per class; a fresh profile per test (self.profile)."""

    timeout = 90

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()
        cls.server = PageServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.xvfb.stop()

    def setUp(self):
        self.server.requests.clear()  # signals of an earlier test must not count
        self._temp = tempfile.mkdtemp(prefix='ordavin-e2e-')
        self.profile = os.path.join(self._temp, 'profile')
        os.makedirs(self.profile)
        self._processes = []

    def tearDown(self):
        for process in self._processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        reports = self.sanitizer_reports()
        shutil.rmtree(self._temp, ignore_errors=True)
        if reports:
            self.fail('sanitizer reports from the host:\n' + '\n'.join(reports))

    def sanitizer_reports(self):
        """What sanitizers wrote in this test's runs (sanitizer builds write them to files, so
        that a finding in a run the test killed, or whose stderr it did not look at, still fails
        the test)."""
        reports = []
        for name in sorted(os.listdir(self._temp)):
            if name.startswith('sanitizer.'):
                with open(os.path.join(self._temp, name), errors='replace') as f:
                    reports.append(f.read()[-20000:])
        return reports

    @property
    def display(self):
        return self.xvfb.display

    # Pages tell the test what reached them with requests for /signal/<name> to the page server
    # (a beacon, or a no-cors fetch from another origin), so that a test first sees its input
    # arrive and only then looks at what came of it.
    def signal_js(self):
        """Page script defining signal(name)."""
        base = json.dumps(self.server.url('/signal/'))
        return (f"const signal = (what) => fetch({base} + encodeURIComponent(what), "
                "{ mode: 'no-cors', keepalive: true }).catch(() => {});\n")

    def signals(self):
        return [urllib.parse.unquote(path[len('/signal/'):]) for _, path in list(self.server.requests)
                if path.startswith('/signal/')]

    def wait_for(self, found, what, process=None, timeout=60):
        """found()'s first true value; fails after `timeout` s or once `process` has ended."""
        def detail():
            ended = f'; {self.wait_exit(process)!r}' if process is not None and process.poll() is not None else ''
            return f'signals: {self.signals()}{ended}'
        return wait_until(found, what, timeout, process, detail=detail)

    def wait_signal(self, name, process=None, count=1, timeout=60):
        """Waits until the page has signalled `name` `count` times in this test."""
        self.wait_for(lambda: self.signals().count(name) >= count, f'signal {name!r} x{count}', process, timeout)

    def gate(self, name):
        """An event the test sets to let a waiting page go on: the page polls /gate/<name> on the
        page server (status 200 once set, 204 before; see GATE_JS)."""
        opened = threading.Event()
        self.server.route('/gate/' + name, lambda request: (
            200 if opened.is_set() else 204, {'Access-Control-Allow-Origin': '*'}, b''))
        return opened

    def gate_js(self):
        """Page script defining `await gate(name)`, which returns once the test opens the gate."""
        base = json.dumps(self.server.url('/gate/'))
        return (f"const gate = async (name) => {{ while ((await fetch({base} + name)).status !== 200) "
                "await new Promise((r) => setTimeout(r, 50)); };\n")

    # The keys page (pages/browser/keys.html) signals "<page>:key:<key>" for each key it gets.
    def focus_page(self, process, wid, page, at=(700, 500)):
        """Clicks into the page and proves with a harmless key that keys reach it."""
        xdotool(self.display, 'mousemove', '--window', wid, *at, 'click', 1)
        self.press('shift', page, 'shift+Shift', process)

    def press(self, key, page, name, process):
        """Presses `key` and waits until the page has seen it as `name`."""
        count = self.signals().count(f'{page}:key:{name}') + 1
        xdotool(self.display, 'key', key)
        self.wait_signal(f'{page}:key:{name}', process, count)

    def env(self, profile=None):
        env = profile_env(profile or self.profile, self.display)
        # Sanitizer builds: every report goes to a file of this test (checked in tearDown).
        log = 'log_path=' + os.path.join(self._temp, 'sanitizer')
        for key in ('ASAN_OPTIONS', 'UBSAN_OPTIONS', 'TSAN_OPTIONS'):
            env[key] = ':'.join(filter(None, [env.get(key, ''), log]))
        return env

    def write(self, name, text):
        path = os.path.join(self._temp, name)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def run_binary(self, argv, profile=None, timeout=None, env=None):
        started = time.monotonic()
        result = subprocess.run(argv, env=env or self.env(profile), capture_output=True, text=True,
                                timeout=timeout or self.timeout + 30)
        return Run(result.returncode, result.stdout, result.stderr, time.monotonic() - started)

    def harness(self, url, eval_js=None, assets=None, label=None, timeout=None, test_commands=False,
                profile=None, program='ORDAVIN_HARNESS', env=None):
        """Runs the harness to its end and returns the Run. eval_js is the body of an async
        function evaluated in the main frame after the first load."""
        eval_file = self.write('eval.js', eval_js) if eval_js is not None else None
        argv = [binary(program), *harness_args(url, eval_file, assets, label, timeout or self.timeout, test_commands)]
        return self.run_binary(argv, profile=profile, timeout=(timeout or self.timeout) + 30, env=env)

    def start(self, argv, profile=None, env=None):
        """Starts a process that keeps running; it is killed after the test if still alive."""
        process = subprocess.Popen(argv, env=env or self.env(profile), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self._processes.append(process)
        return process

    def start_session_bus(self, env, listen='unix:tmpdir=/tmp'):
        """Starts a session bus of this test's own and points env at it. Nothing is activated on it
        (no accessibility bus, no portals, no desktop services): the only services there are the
        ones the test starts, so none of them answers late or is missing on another machine. What
        the bus and its clients print goes to a file, bus_log(), never into a pipe nobody reads."""
        config = self.write('session-bus.conf', f'''<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{listen}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
''')
        with open(os.path.join(self._temp, 'session-bus.log'), 'w') as log:
            bus = subprocess.Popen(['dbus-daemon', f'--config-file={config}', '--nofork', '--print-address=1'],
                                   env=env, stdout=subprocess.PIPE, stderr=log, text=True)
        self._processes.append(bus)
        env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        return env['DBUS_SESSION_BUS_ADDRESS']

    def bus_log(self):
        path = os.path.join(self._temp, 'session-bus.log')
        if not os.path.exists(path):
            return ''
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()[-4000:]

    def start_harness(self, url, **kwargs):
        eval_js = kwargs.pop('eval_js', None)
        eval_file = self.write('eval.js', eval_js) if eval_js is not None else None
        program = kwargs.pop('program', 'ORDAVIN_HARNESS')
        return self.start([binary(program), *harness_args(url, eval_file, **kwargs)])

    def wait_exit(self, process, timeout=60):
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            stdout, stderr = process.communicate()
            raise AssertionError(f'process did not end within {timeout} s; stderr:\n{stderr}')
        return Run(process.returncode, stdout, stderr, 0)

    def assertRan(self, run, status=0):
        self.assertEqual(run.returncode, status, run)
