"""A web process that ends unexpectedly never leaves a frozen window: the crash page with its
Reload button, an automatic reload, a crash loop that ends on the crash page, a bar of the
window's own when even that page cannot be shown, and a warning in the log each time."""
import os
import signal
import unittest

from ordavin_e2e import E2ETestCase, binary, children, harness_args, process_name, xdotool
from window_ui import UiProbe

CRASH_TITLE = 'This page is having a problem'


class CrashRecovery(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.loads = 0

        def page(request):
            self.loads += 1
            return 200, {'Content-Type': 'text/html'}, f'<title>page {self.loads}</title>hello'.encode()
        self.server.route('/page.html', page)

    def crash(self, process, ui):
        """Ends the web process as a crash would; returns the crash warnings so far."""
        seen = len(crash_warnings(ui))
        web = [pid for pid in children(process.pid) if process_name(pid).startswith('WebKitWebProces')]
        self.assertTrue(web, 'no web process to end')
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        ui.wait_log(lambda record: len(crash_warnings(ui)) > seen, 'warning about the crash')
        return crash_warnings(ui)

    def crash_until_a_loop(self, process, ui):
        """Crashes the page soon after each reload until the host sees a loop (on a machine so
        busy that a reload takes longer than the loop window, the first crashes still reload);
        returns on the crash page."""
        for _ in range(6):
            loads = self.loads
            warnings = self.crash(process, ui)
            if 'the crash page stays' in warnings[-1]:
                return ui.wait_page_title(CRASH_TITLE)
            self.assertIn('the page reloaded', warnings[-1])
            ui.wait_page_title(f'page {loads + 1}')
        self.fail(f'no crash loop was seen: {crash_warnings(ui)}')

    def test_crashes_show_the_crash_page_reload_and_a_crash_loop_ends_on_it(self):
        process = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(self.server.url('/page.html'))])
        ui = UiProbe(process, self.display)
        ui.wait_page_title('page 1')

        # A crash: the crash page, then the page again by itself.
        warnings = self.crash(process, ui)
        self.assertIn('crashed', warnings[0])
        self.assertIn('the crash page is shown and the page reloaded', warnings[0])
        ui.wait_page_title('page 2')

        # A crash loop ends on the crash page, where the window still answers: Return presses
        # its focused Reload button.
        self.crash_until_a_loop(process, ui)
        loads = self.loads
        xdotool(self.display, 'key', 'Return')
        ui.wait_page_title(f'page {loads + 1}')

        # Even the crash page's process ends: the window's own bar offers the reload.
        self.crash_until_a_loop(process, ui)
        warnings = self.crash(process, ui)
        self.assertIn('while the crash page was shown', warnings[-1])
        ui.wait_label('keeps stopping')
        loads = self.loads
        ui.click('Reload')
        snapshot = ui.wait_page_title(f'page {loads + 1}')
        self.assertFalse(any('keeps stopping' in label for label in snapshot['labels']))


def crash_warnings(ui):
    return [r['message'] for r in ui.logs if r['level'] == 'WARN' and 'web process' in r['message']]


if __name__ == '__main__':
    unittest.main()
