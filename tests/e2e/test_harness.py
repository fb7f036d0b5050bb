"""The harness's own contract: values, errors, time-outs, arguments, labels."""
import ctypes
import unittest

import ordavin_e2e
from ordavin_e2e import E2ETestCase, binary, send_close_request


class Eval(E2ETestCase):
    def test_values_and_failures_come_back_as_json_lines(self):
        cases = [
            ('return {a: [1, "two", null]};', 0, {'a': [1, 'two', None]}),
            ('return undefined;', 0, None),
            ('return await Promise.resolve("later");', 0, 'later'),
            ('return "line\\nbreak";', 0, 'line\nbreak'),
            ('throw {code: 7};', 1, {'code': 7}),
            ('throw "plain";', 1, 'plain'),
            ('await Promise.reject("refused");', 1, 'refused'),
            ('throw new TypeError("bad thing");', 1, 'TypeError: bad thing'),
        ]
        for script, status, value in cases:
            with self.subTest(script=script):
                run = self.harness(self.server.url('/blank.html'), eval_js=script)
                self.assertEqual(run.returncode, status, run)
                self.assertEqual(len(run.stdout.splitlines()), 1, run)
                self.assertEqual(run.value, value)

    def test_past_the_timeout_it_exits_2(self):
        run = self.harness(self.server.url('/blank.html'), eval_js='await new Promise(() => {});', timeout=2)
        self.assertEqual(run.returncode, 2, run)
        self.assertEqual(run.stdout, '')
        self.assertLess(run.elapsed, 15)

    def test_the_label_names_window_and_web_view(self):
        run = self.harness(self.server.url('/blank.html'), label='side', program='ORDAVIN_SEAM_PROBE',
                           eval_js='return window.__seamLabels;')
        self.assertRan(run)
        self.assertEqual(run.value, {'window': 'side', 'webview': 'side', 'https': False})


class Arguments(E2ETestCase):
    def test_bad_arguments_are_refused_with_64(self):
        for argv in ([], ['--url'], ['--url', 'http://x/', '--timeout', '0'], ['--url', 'http://x/', '--nope'],
                     ['--url', 'http://x/', '--assets', '/no/such/folder'],
                     ['--url', 'http://x/', '--eval', '/no/such/file.js']):
            with self.subTest(argv=argv):
                run = self.run_binary([binary('ORDAVIN_HARNESS'), *argv], timeout=30)
                self.assertEqual(run.returncode, 64, run)
                self.assertIn('usage: ordavin-harness' if '--eval' not in argv else 'cannot read', run.stderr)


class CloseRequest(E2ETestCase):
    def test_the_close_request_carries_the_servers_time(self):
        # GTK drops a WM_DELETE_WINDOW that carries CurrentTime (0) now and then, so a close test
        # would pass or fail by chance: the driver stamps it as a window manager does. A window
        # of the test's own receives it (a client message sent with no event mask goes to the
        # window's creator).
        x11 = ordavin_e2e._xlib()
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        self.assertTrue(dpy)
        try:
            wid = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0)
            before = ordavin_e2e._server_time(x11, dpy)
            send_close_request(self.display, wid)
            event = ordavin_e2e._XEvent()
            while True:
                x11.XNextEvent(dpy, ctypes.byref(event))
                if event.client.type == 33 and event.client.window == wid:
                    break
            self.assertEqual(event.client.data[0], x11.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0))
            self.assertNotEqual(event.client.data[1], 0)
            self.assertGreaterEqual(event.client.data[1], before)
        finally:
            x11.XCloseDisplay(dpy)


if __name__ == '__main__':
    unittest.main()
