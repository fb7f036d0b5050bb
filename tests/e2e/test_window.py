"""The program's main window on X11: caption, size, place, size hints, icon, a size that fits the
screen, and its end."""
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import unittest

from ordavin_e2e import (PAGES, E2ETestCase, Xvfb, binary, harness_args, min_size_hint, send_close_request,
                         wait_for_window, wait_until, window_geometry, window_name, windows_named, windows_of, xdotool,
                         xprop)
from window_ui import UiProbe

HERE = os.path.dirname(os.path.abspath(__file__))


class MainWindow(E2ETestCase):
    def test_window_from_the_record_and_a_close_request_ends_with_status_0(self):
        # The start URL is not reachable offline: the browser's error page fills the window.
        program = self.start([binary('ORDAVIN_PROGRAM')])
        wid = wait_for_window(self.display, program.pid)[0]
        self.assertEqual(window_name(self.display, wid), 'Ordavin')
        x, y, width, height = window_geometry(self.display, wid)
        self.assertEqual((width, height), (1280, 860))
        screen_w, screen_h = self.xvfb.size
        self.assertEqual((x, y), ((screen_w - 1280) // 2, (screen_h - 860) // 2))
        self.assertEqual(min_size_hint(self.display, wid), (420, 600))
        # The desktop matches the window to the installed desktop entry by its class, and task
        # switchers pick an icon size instead of scaling the 16 px one up (xprop reads the whole
        # icon property only when told to).
        self.assertIn('WM_CLASS(STRING) = "com.kestrovan.ordavinchat", "com.kestrovan.ordavinchat"',
                      xprop(self.display, wid, 'WM_CLASS'))
        icons = re.findall(r'Icon \((\d+) x (\d+)\)', xprop(self.display, wid, '-len', '1000000', '_NET_WM_ICON'))
        self.assertEqual([(int(w), int(h)) for w, h in icons], [(s, s) for s in (16, 24, 32, 48, 64, 128, 256)])

        send_close_request(self.display, wid)
        run = self.wait_exit(program)
        self.assertEqual(run.returncode, 0, run)
        self.assertEqual(windows_of(self.display, program.pid), [])
        # The browser profile is named after the program, not after the window class.
        self.assertTrue(os.path.isdir(os.path.join(self.profile, 'data', 'ordavin')))

    def test_arguments_are_not_read(self):
        program = self.start([binary('ORDAVIN_PROGRAM'), '--url', 'http://127.0.0.1:1/', '--bogus'])
        wid = wait_for_window(self.display, program.pid)[0]
        self.assertEqual(window_name(self.display, wid), 'Ordavin')
        send_close_request(self.display, wid)
        self.assertRan(self.wait_exit(program), 0)


class PageDialogs(E2ETestCase):
    """The dialogs a page opens never keep the window from closing, and a page that asks for the
    print dialog again each time it is dismissed is refused after a few."""

    def start_dialogs(self, eval_js):
        probe = self.start([binary('ORDAVIN_UI_PROBE'),
                            *harness_args('ordavin://localhost/index.html', self.write('eval.js', self.signal_js() + eval_js),
                                          assets=os.path.join(PAGES, 'dialogs'), timeout=self.timeout)])
        return probe, UiProbe(probe, self.display)

    def next_window(self, name, seen, process):
        """The id of a visible window named `name` that is not in `seen` (each dialog is a window
        of its own), once there is one."""
        found = wait_until(lambda: [int(w) for w in windows_named(self.display, name) if int(w) not in seen], f'a new {name!r} window',
                           process=process)[0]
        seen.add(found)
        return found

    def test_print_dialogs_without_the_users_input_are_refused_after_three_and_the_close_goes_through(self):
        probe, ui = self.start_dialogs(r'''
// Each time the dialog is dismissed, the page asks for it again at once. (WebKit puts a print
// request off while the document loads anything, so the page signals only after the four.)
let printed = 0;
for (let n = 1; n <= 4; n++) {
  window.print();
  printed += 1;
}
await signal('printed:' + printed);
document.getElementById('print').addEventListener('click', () => window.print());
await signal('waiting-for-the-user');
await new Promise((resolve) => setTimeout(resolve, 600000));  // until the window closes
''')
        main = int(wait_until(lambda: windows_named(self.display, 'Ordavin'), 'the main window', process=probe)[0])
        seen = set()
        for _ in range(3):
            self.next_window('Print', seen, probe)
            ui.wait(lambda s: any(b['label'] == 'Cancel' for b in s['buttons']), 'the print dialog\'s Cancel button')
            ui.click('Cancel')
        # The fourth request came right after the third dialog was dismissed: it returned without
        # a dialog (the page would wait on one, as nothing here answers it), and the host said so.
        self.wait_signal('printed:4', probe)
        self.assertEqual([w for w in windows_named(self.display, 'Print') if int(w) not in seen], [])
        records = ui.wait_log(lambda r: r['message'].startswith('print dialog suppressed:'), 'of the refusal')
        self.assertEqual(records[0]['message'],
                         'print dialog suppressed: ordavin://localhost asked for it again without the user\'s input '
                         'after 3 dialogs in quick succession; the next is shown no sooner than 2 s after the last was '
                         'dismissed')
        # The user's own click still gets the dialog, and the close request closes the window
        # through it.
        self.wait_signal('waiting-for-the-user', probe)
        ui.click_page(150, 50)
        self.next_window('Print', seen, probe)
        send_close_request(self.display, main)
        self.assertEqual(ui.wait_exit(60), 0)

    def test_the_close_request_goes_through_an_open_file_chooser(self):
        probe, ui = self.start_dialogs(r'''
document.getElementById('file').addEventListener('click', () => signal('choosing'));
signal('ready');
await new Promise((resolve) => setTimeout(resolve, 600000));  // until the window closes
''')
        main = int(wait_until(lambda: windows_named(self.display, 'Ordavin'), 'the main window', process=probe)[0])
        self.wait_signal('ready', probe)
        ui.click_page(150, 250)
        self.wait_signal('choosing', probe)
        chooser = wait_until(lambda: [w for w in windows_of(self.display, probe.pid) if w != main],
                             'the file chooser', process=probe)
        self.assertTrue(chooser)
        send_close_request(self.display, main)
        self.assertEqual(ui.wait_exit(60), 0)


def announce_work_area(display, x, y, width, height):
    """Tells the display's clients that a desktop's panels leave them this work area, as a window
    manager would: _NET_WORKAREA on the root window, which _NET_SUPPORTED lists, and a check
    window of the manager's own (kept after this connection closes, as a running manager's is)."""
    x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f'cannot open display {display}')
    try:
        root = x11.XDefaultRootWindow(dpy)
        check = x11.XCreateSimpleWindow(dpy, root, -100, -100, 1, 1, 0, 0, 0)
        x11.XSetCloseDownMode(dpy, 1)  # RetainPermanent: the check window outlives this connection

        def put(window, name, kind, values):
            data = (ctypes.c_long * len(values))(*values)  # format 32 is passed as longs
            x11.XChangeProperty(dpy, window, x11.XInternAtom(dpy, name, 0), kind, 32, 0, data, len(values))
        window_type, atom_type, cardinal_type = 33, 4, 6  # XA_WINDOW, XA_ATOM, XA_CARDINAL
        put(check, b'_NET_SUPPORTING_WM_CHECK', window_type, [check])
        put(root, b'_NET_SUPPORTING_WM_CHECK', window_type, [check])
        put(root, b'_NET_SUPPORTED', atom_type, [x11.XInternAtom(dpy, b'_NET_WORKAREA', 0)])
        put(root, b'_NET_WORKAREA', cardinal_type, [x, y, width, height])
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class WindowThatFits(E2ETestCase):
    def test_the_window_keeps_its_size_where_it_fits_and_else_takes_the_largest_that_does(self):
        cases = (  # screen, GDK_SCALE, work area (x, y, width, height), the window's client area and
            # its minimum-size hint in pixels
            ((1920, 1080), 1, (0, 27, 1920, 1053), (320, 123, 1280, 860), (420, 600)),  # fits: centred
            ((1366, 768), 1, None, (43, 0, 1280, 768), (420, 600)),
            ((1366, 768), 1, (0, 27, 1366, 741), (43, 27, 1280, 741), (420, 600)),
            ((2560, 1440), 2, None, (0, 0, 2560, 1440), (840, 1200)),
            # The minimum (600 logical pixels high, 1200 at 200 %) does not fit 1080 lines: it is
            # capped at the work area with the window, which stays on the screen.
            ((1920, 1080), 2, None, (0, 0, 1920, 1080), (840, 1080)),
            ((1920, 1080), 2, (0, 54, 1920, 1026), (0, 54, 1920, 1026), (840, 1026)),
        )
        for (width, height), scale, work_area, geometry, minimum in cases:
            with self.subTest(screen=(width, height), scale=scale, work_area=work_area):
                xvfb = Xvfb(width, height)
                self.addCleanup(xvfb.stop)
                if work_area:
                    announce_work_area(xvfb.display, *work_area)
                env = self.env()
                env.update({'DISPLAY': xvfb.display, 'GDK_SCALE': str(scale)})
                program = self.start([binary('ORDAVIN_PROGRAM')], env=env)
                wid = wait_for_window(xvfb.display, program.pid)[0]
                self.assertEqual(window_geometry(xvfb.display, wid), geometry)
                self.assertEqual(min_size_hint(xvfb.display, wid), minimum)
                if (width, height, scale) == (1920, 1080, 2) and self.shots:
                    subprocess.run(['/usr/bin/python3', os.path.join(HERE, 'screen_pixels.py'),
                                    os.path.join(self.shots, f'window-1920x1080-scale2{"-panel" if work_area else ""}.png')],
                                   env={**os.environ, 'DISPLAY': xvfb.display}, check=True, timeout=60)
                send_close_request(xvfb.display, wid)
                self.assertRan(self.wait_exit(program), 0)

    shots = os.environ.get('ORDAVIN_SHOTS')

    def test_a_window_whose_monitor_has_less_room_is_fitted_to_it_again(self):
        # A 4K monitor at 200 %, which then leaves the window only a 1080-line area (a panel, or
        # what a window moved onto a smaller monitor meets).
        xvfb = Xvfb(3840, 2160)
        self.addCleanup(xvfb.stop)
        env = self.env()
        env.update({'DISPLAY': xvfb.display, 'GDK_SCALE': '2'})
        program = self.start([binary('ORDAVIN_PROGRAM')], env=env)
        wid = wait_for_window(xvfb.display, program.pid)[0]
        self.assertEqual(window_geometry(xvfb.display, wid), (640, 220, 2560, 1720))
        self.assertEqual(min_size_hint(xvfb.display, wid), (840, 1200))
        announce_work_area(xvfb.display, 0, 0, 1920, 1080)
        # No larger than the room, wholly in it, and its minimum capped there.
        wait_until(lambda: window_geometry(xvfb.display, wid) == (0, 0, 1920, 1080), 'the window fitted',
                   process=program, detail=lambda: str(window_geometry(xvfb.display, wid)))
        self.assertEqual(min_size_hint(xvfb.display, wid), (840, 1080))
        # Moved, on the same room: where the user puts it, it stays.
        xdotool(xvfb.display, 'windowmove', wid, 100, 100)
        wait_until(lambda: window_geometry(xvfb.display, wid)[:2] == (100, 100), 'the window moved', process=program)
        # With the room back the minimum is the record's again, and the window grows to it, no more.
        announce_work_area(xvfb.display, 0, 0, 3840, 2160)
        wait_until(lambda: min_size_hint(xvfb.display, wid) == (840, 1200), 'the minimum restored', process=program,
                   detail=lambda: str(min_size_hint(xvfb.display, wid)))
        wait_until(lambda: window_geometry(xvfb.display, wid) == (100, 100, 1920, 1200), 'the window at its minimum',
                   process=program, detail=lambda: str(window_geometry(xvfb.display, wid)))
        send_close_request(xvfb.display, wid)
        self.assertRan(self.wait_exit(program), 0)


class SetupFailures(E2ETestCase):
    def test_no_display_is_a_setup_failure_with_status_101(self):
        env = self.env()
        env.pop('DISPLAY')
        run = self.run_binary([binary('ORDAVIN_PROGRAM')], env=env, timeout=30)
        self.assertEqual(run.returncode, 101, run)
        self.assertIn('Failed to setup app: ', run.stderr)

    def test_a_web_view_that_cannot_be_made_fails_setup_with_status_101(self):
        # A copy of the program without its web-process extension beside it.
        lonely = os.path.join(self._temp, 'bin')
        os.makedirs(lonely)
        shutil.copy2(binary('ORDAVIN_PROGRAM'), lonely)
        run = self.run_binary([os.path.join(lonely, os.path.basename(binary('ORDAVIN_PROGRAM')))], timeout=30)
        self.assertEqual(run.returncode, 101, run)
        # Both places it looks are named: beside it (a build tree) and where an install puts it.
        installed = os.path.normpath(os.path.join(self._temp, binary('ORDAVIN_WEBEXT_INSTALL_DIR')))
        self.assertIn(f'Failed to setup app: the web-process extension is missing (looked for '
                      f'{lonely}/webext/libordavin-webext.so, {installed}/libordavin-webext.so)', run.stderr)
        self.assertEqual(run.stderr.count('Failed to setup app'), 1)


if __name__ == '__main__':
    unittest.main()
