"""The program among the user's other programs: one instance per user and profile, the window
brought forward by a later launch and by a click on one of its notifications, and no folders left
behind in the runtime folder."""
import ctypes
import ctypes.util
import json
import os
import subprocess
import unittest

from ordavin_e2e import E2ETestCase, binary, harness_args, send_close_request, wait_for_window, wait_until, windows_of

HERE = os.path.dirname(os.path.abspath(__file__))


class Cover:
    """A plain window of another client over the whole screen, holding the keyboard focus: what
    the user's other programs are to ours. Ends with close()."""

    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ('XMapRaised', 'XRaiseWindow'):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        for name in ('XSync',):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError(f'cannot open display {display}')
        self.root = x11.XDefaultRootWindow(self.dpy)
        self.window = x11.XCreateSimpleWindow(self.dpy, self.root, 0, 0, 4000, 3000, 0, 0, 0x808080)
        x11.XMapRaised(self.dpy, self.window)
        x11.XSync(self.dpy, 0)
        self.take_focus()

    def take_focus(self):
        self.x11.XRaiseWindow(self.dpy, self.window)
        self.x11.XSetInputFocus(self.dpy, self.window, 1, 0)  # RevertToPointerRoot, CurrentTime
        self.x11.XSync(self.dpy, 0)

    def stacking(self):
        """The top-level windows, bottom first."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x11.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                            ctypes.byref(count))
        order = [kids[i] for i in range(count.value)]
        if kids:
            self.x11.XFree(kids)
        return order

    def focus(self):
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x11.XGetInputFocus(self.dpy, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def forward(self, wid):
        """Whether `wid` is above this window and has the keyboard focus."""
        order = self.stacking()
        return wid in order and order.index(wid) > order.index(self.window) and self.focus() == wid

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class Forward(E2ETestCase):
    def cover(self):
        cover = Cover(self.display)
        self.addCleanup(cover.close)
        return cover

    def wait_forward(self, cover, wid, process):
        wait_until(lambda: cover.forward(wid), 'the window above the others and focused', process=process,
                   detail=lambda: f'stacking {cover.stacking()}, focus {cover.focus()}, window {wid}')


class OneInstance(Forward):
    def test_a_second_launch_hands_over_to_the_running_one_which_comes_forward(self):
        env = self.env()
        self.start_session_bus(env)
        first = self.start([binary('ORDAVIN_PROGRAM')], env=env)
        wid = wait_for_window(self.display, first.pid)[0]
        cover = self.cover()
        wait_until(lambda: not cover.forward(wid), 'the window behind the other program')
        second = self.run_binary([binary('ORDAVIN_PROGRAM')], env=env, timeout=60)
        self.assertEqual(second.returncode, 0, second)
        self.assertIn('already running', second.stderr)
        self.wait_forward(cover, wid, first)
        self.assertIsNone(first.poll())
        self.assertEqual(windows_of(self.display, str(first.pid)), [wid])
        # Again, once the window is behind again: every later launch brings it.
        cover.take_focus()
        wait_until(lambda: not cover.forward(wid), 'the window behind the other program')
        self.assertRan(self.run_binary([binary('ORDAVIN_PROGRAM')], env=env, timeout=60), 0)
        self.wait_forward(cover, wid, first)
        send_close_request(self.display, wid)
        self.assertRan(self.wait_exit(first), 0)

    def test_without_a_session_bus_the_profile_s_lock_keeps_a_second_process_out(self):
        first = self.start([binary('ORDAVIN_PROGRAM')])
        wid = wait_for_window(self.display, first.pid)[0]
        second = self.run_binary([binary('ORDAVIN_PROGRAM')], timeout=60)
        self.assertEqual(second.returncode, 0, second)
        profile = os.path.join(self.profile, 'data', 'ordavin')
        self.assertIn(f'Ordavin is already running with the profile {profile}: this one ends.', second.stderr)
        self.assertIsNone(first.poll())
        self.assertEqual(windows_of(self.display, str(first.pid)), [wid])
        # Once the first has ended, the profile is free again; another user's profile is apart.
        other = self.start([binary('ORDAVIN_PROGRAM')], profile=os.path.join(self._temp, 'other'))
        other_wid = wait_for_window(self.display, other.pid)[0]
        send_close_request(self.display, wid)
        self.assertRan(self.wait_exit(first), 0)
        third = self.start([binary('ORDAVIN_PROGRAM')])
        third_wid = wait_for_window(self.display, third.pid)[0]
        for name, process, window in (('third', third, third_wid), ('other', other, other_wid)):
            send_close_request(self.display, window)
            with self.subTest(name):
                self.assertRan(self.wait_exit(process), 0)

    def test_the_harness_runs_side_by_side_on_one_profile_and_bus(self):
        env = self.env()
        self.start_session_bus(env)
        go = self.gate('go')
        script = self.write('eval.js', self.signal_js() + self.gate_js() +
                            "signal('up'); await gate('go'); return 'done';")
        runs = [self.start([binary('ORDAVIN_HARNESS'), *harness_args(self.server.url('/blank.html'), script)], env=env)
                for _ in range(3)]
        self.wait_signal('up', count=3)
        go.set()
        for run in runs:
            ended = self.wait_exit(run)
            self.assertEqual((ended.returncode, ended.value), (0, 'done'), ended)


class NotificationClick(Forward):
    def test_a_click_on_a_notification_runs_the_page_s_onclick_and_brings_the_window_forward(self):
        env = self.env()
        self.start_session_bus(env)
        shown, log = os.path.join(self._temp, 'notifications.jsonl'), os.path.join(self._temp, 'notifications.log')
        service = subprocess.Popen(['/usr/bin/python3', os.path.join(HERE, 'notification_server.py'), shown, log],
                                   env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._processes.append(service)
        self.assertEqual(service.stdout.readline().strip(), 'ready')
        # The page's origin may show notifications (an answer given before, in the profile).
        folder = os.path.join(env['XDG_DATA_HOME'], 'ordavin-harness')
        os.makedirs(folder, mode=0o700)
        with open(os.path.join(folder, 'permissions.json'), 'w', encoding='utf-8') as f:
            json.dump({'version': 1, 'origins': {self.server.origin: {'notifications': 'allow'}}}, f)
        script = self.write('eval.js', self.signal_js() + self.gate_js() + '''
const note = new Notification('Answer ready', { body: 'The model has answered.' });
note.onclick = () => signal('clicked');
signal('shown:' + Notification.permission);
await gate('end');
return 'done';''')
        host = self.start([binary('ORDAVIN_HARNESS'), *harness_args(self.server.url('/blank.html'), script)], env=env)
        wid = wait_for_window(self.display, host.pid)[0]
        self.wait_signal('shown:granted', host)

        def notified():
            if not os.path.exists(shown):
                return None
            with open(shown, encoding='utf-8') as f:
                return [json.loads(line) for line in f if line.strip()]
        notes = wait_until(notified, 'the notification on the desktop', process=host)
        self.assertEqual(notes[0]['summary'], 'Answer ready')
        cover = self.cover()
        wait_until(lambda: not cover.forward(wid), 'the window behind the other program')

        service.stdin.write(f'click {notes[0]["id"]}\n')
        service.stdin.flush()
        self.wait_signal('clicked', host)
        self.wait_forward(cover, wid, host)
        self.gate('end').set()
        self.assertRan(self.wait_exit(host), 0)


class RuntimeFolders(E2ETestCase):
    def test_the_sandbox_s_folders_go_at_exit_and_those_of_ended_runs_at_start(self):
        env = self.env()
        flatpak = os.path.join(env['XDG_RUNTIME_DIR'], '.flatpak')
        os.makedirs(flatpak)
        ended = subprocess.Popen(['true'])
        ended.wait()
        gone = ended.pid  # a process that has ended (and was reaped)
        alive = os.getpid()
        outside = os.path.join(self._temp, 'outside')
        os.makedirs(outside)
        with open(os.path.join(outside, 'keep.txt'), 'w') as f:
            f.write('mine')
        planted = {
            f'webkit-{gone}-0': 'folder', f'webkit-{gone}-1': 'folder',  # a crashed run's
            f'webkit-{alive}-0': 'folder',                               # a live process's
            'webkit-notes': 'folder', f'webkit-0{gone}-0': 'folder', 'com.example.App': 'folder',  # other names
            f'webkit-{gone}-2': 'link', f'webkit-{gone}-3': 'file',     # not folders
        }
        for name, kind in planted.items():
            path = os.path.join(flatpak, name)
            if kind == 'folder':
                os.makedirs(os.path.join(path, 'inner'))
                with open(os.path.join(path, 'bwrapinfo.json'), 'w') as f:
                    f.write('{}')
                os.symlink(outside, os.path.join(path, 'inner', 'out'))  # never followed
            elif kind == 'link':
                os.symlink(outside, path)
            else:
                with open(path, 'w') as f:
                    f.write('x')
        script = self.write('eval.js', self.gate_js() + "await gate('end'); return location.pathname;")
        host = self.start([binary('ORDAVIN_HARNESS'), *harness_args(self.server.url('/blank.html'), script)], env=env)
        end = self.gate('end')
        # The run's own, made for its web processes while it runs (the sandbox is on here).
        own = wait_until(lambda: [n for n in os.listdir(flatpak) if n.startswith(f'webkit-{host.pid}-')],
                         "the run's own folders", process=host)
        end.set()
        run = self.wait_exit(host)
        self.assertEqual((run.returncode, run.value), (0, '/blank.html'), run)
        self.assertTrue(own)
        kept = sorted(os.listdir(flatpak))
        self.assertEqual(kept, sorted(set(planted) - {f'webkit-{gone}-0', f'webkit-{gone}-1'}))
        self.assertEqual(os.listdir(outside), ['keep.txt'])
        self.assertTrue(os.path.isfile(os.path.join(flatpak, f'webkit-{alive}-0', 'bwrapinfo.json')))


if __name__ == '__main__':
    unittest.main()
