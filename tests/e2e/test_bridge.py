"""The page bridge in the real web view, through the harness: calls from local and remote pages
over both transports, the invoke key, the bridge's protections, child frames and drag regions.

Local pages come from pages/bridge through the local origin (--assets); the page server plays the
remote site with the same files.
"""
import os
import re
import unittest

from ordavin_e2e import PAGES, E2ETestCase, binary, harness_args, send_close_request, wait_for_window
from window_ui import UiProbe

BRIDGE_PAGES = os.path.join(PAGES, 'bridge')
LOCAL = 'ordavin://localhost'


def script(name):
    with open(os.path.join(BRIDGE_PAGES, name), encoding='utf-8') as f:
        return f.read()


def refusal(name):
    return {'error': f'Command {name} not allowed by ACL'}


class BridgeCase(E2ETestCase):
    def run_page(self, url, name, test_commands=False):
        run = self.harness(url, eval_js=script(name), assets=BRIDGE_PAGES, test_commands=test_commands)
        return run.returncode, (run.value if run.stdout.strip() else None), run.stderr

    @property
    def remote(self):
        return self.server.url('/bridge')


class LocalPage(BridgeCase):
    def test_granted_calls_resolve_and_others_reject_with_exact_texts(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'local_calls.js')
        self.assertEqual(status, 0, err)
        self.assertEqual(out['version'], {'ok': '1.0.0'})
        self.assertEqual(out['name'], {'ok': 'Ordavin'})
        self.assertEqual(out['hostVersion'], {'ok': '1.0.0'})
        self.assertEqual(out['identifier'], {'ok': 'com.kestrovan.ordavinchat'})
        self.assertEqual(out['bundleType'], {'ok': 'nsis'})
        self.assertEqual(out['multipleWindows'], {'ok': True})
        self.assertEqual(out['join'], {'ok': 'a/c'})
        self.assertEqual(out['title'], {'ok': 'Ordavin'})
        self.assertEqual(set(out['innerSize']['ok']), {'width', 'height'})
        self.assertEqual(out['scale'], {'ok': 1})
        self.assertEqual(out['allWindows'], {'ok': ['main']})
        self.assertEqual(out['activity'], {'ok': None})
        self.assertEqual(out['webviewSize']['ok'], out['innerSize']['ok'])
        self.assertEqual(out['devtools'], {'ok': None})
        self.assertEqual(out['setTitle'], refusal('plugin:window|set_title'))
        self.assertEqual(out['startDragging'], refusal('plugin:window|start_dragging'))
        self.assertEqual(out['shellExecute'], refusal('plugin:shell|execute'))
        self.assertEqual(out['trayNew'], {'error': 'Command new not found'})
        # An own-command name is not checked for a local page, and no such command exists.
        self.assertEqual(out['ownCommand'], {'error': 'Command my_own_command not found'})
        self.assertEqual(out['badArgs'], {'error': 'invalid args `path` for command `basename`: '
                                                   'invalid type: integer `7`, expected a string'})
        self.assertEqual(out['bytesPayload'], {'error': 'invalid args `paths` for command `join`: command join expected '
                                                        'a value for key paths but the IPC call used a bytes payload'})
        self.assertEqual(out['channelFetch'], {'error': 'missing channel id header'})
        self.assertEqual(out['pathConstants'], {'sep': '/', 'delimiter': ':'})
        self.assertEqual(out['metadata'], {'currentWindow': {'label': 'main'}, 'currentWebview': {'label': 'main'}})
        self.assertEqual(out['convert'], ['asset://localhost/%2Ftmp%2Fa%20b%3Ac%5Cd', 'ipc://localhost/x'])
        self.assertEqual(out['callbacksLeft'], 0)

    def test_a_request_the_engine_refuses_is_answered_over_the_message_port(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'refused_request.js')
        self.assertEqual(status, 0, err)
        self.assertEqual((out['before'], out['warnedBefore']), ({'ok': '1.0.0'}, 0))
        self.assertEqual(out['refused'], {'ok': '1.0.0'})
        self.assertEqual(out['after'], {'ok': 'Ordavin'})
        self.assertEqual(out['warnings'], ['IPC custom protocol failed, the page bridge will use the message port '
                                           'fallback from now on'])

    def test_harness_test_commands(self):
        # Over the message port a binary result is an array of its numbers.
        for page, blocked in (('index.html', False), ('fallback.html', True)):
            with self.subTest(page=page):
                status, out, err = self.run_page(f'{LOCAL}/{page}', 'test_commands.js', test_commands=True)
                self.assertEqual(status, 0, err)
                self.assertEqual(out['endpointBlocked'], blocked)
                self.assertEqual(out['echo'], {'nested': [1, 'two', None]})
                self.assertEqual(out['bytes'], {'isBuffer': not blocked, 'length': 300, 'at257': 1})
                self.assertEqual(out['missing'],
                                 'invalid args `value` for command `echo`: command echo missing required key value')
                # A method only the UI thread may call, called from a command's worker, is refused.
                self.assertRegex(out['fromWorker'], r'GtkHostWebview::url\(\) const was called off the UI thread$')
                # Strings, numbers and "__proto__" keys arrive exactly, as this page's own objects,
                # even while the page has replaced JSON.parse.
                self.assertEqual(out['answers'], {'exact': True, 'pageObjects': True, 'protoIsData': True})

    def test_a_payload_without_json_text_is_an_empty_object_on_both_transports(self):
        missing = {'error': 'invalid args `value` for command `echo`: command echo missing required key value'}
        for page, blocked in (('index.html', False), ('fallback.html', True)):
            with self.subTest(page=page):
                status, out, err = self.run_page(f'{LOCAL}/{page}', 'no_json_text.js', test_commands=True)
                self.assertEqual(status, 0, err)
                self.assertEqual(out, {'function': missing, 'hook': missing, 'symbol': missing,
                                       'ordinary': {'ok': 'still works'}, 'endpointBlocked': blocked})

    def test_message_port_calls_reach_the_host_in_the_order_they_were_made(self):
        status, out, err = self.run_page(f'{LOCAL}/fallback.html', 'call_order.js')
        self.assertEqual(status, 0, err)
        self.assertTrue(out['endpointBlocked'])
        self.assertEqual(out['made'], list('abcdegfh'))
        self.assertEqual(out['settled'], out['made'])

    def test_callback_ids_still_in_use_are_never_given_again(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'callback_ids.js', test_commands=True)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, {'values': [{'ok': 'a'}, {'ok': 'b'}, {'ok': 'c'}], 'repeats': 8})

    def test_members_cannot_be_overwritten(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'protections.js')
        self.assertEqual(status, 0, err)
        self.assertEqual(out['sloppy'], [False] * 5)
        self.assertEqual(out['strict'], {k: True for k in ('invoke', 'ipc', 'metadata', 'callbacks', 'marker', 'redefine')})
        self.assertTrue(out['unchanged'])
        self.assertEqual(out['enumerable'], ['plugins'])
        self.assertEqual(out['stillWorks'], '1.0.0')

    def test_the_key_is_nowhere_a_page_can_look(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'key_hunt.js')
        self.assertEqual(status, 0, err)
        self.assertGreater(out['objects'], 1000)
        self.assertGreater(out['candidates'], 1000)  # the hunt really looked at source texts
        self.assertEqual(out['answered'], 0)
        self.assertEqual(out['control'], '1.0.0')

    def test_made_up_key_gets_no_answer_and_one_stderr_line(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'made_up_key.js')
        self.assertEqual(status, 0, err)
        self.assertEqual(out, {'answered': False})
        lines = [line for line in err.splitlines() if 'invoke key' in line]
        self.assertEqual(len(lines), 1, err)
        self.assertIn('plugin:app|version', lines[0])
        self.assertNotIn('made-up-key', lines[0])

    def test_child_frames_and_the_fallback_transport(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html?remote={self.remote}', 'frames.js')
        self.assertEqual(status, 0, err)
        self.assertTrue(out['childHasOwnBridge'])
        self.assertEqual(out['childMetadata'], {'currentWindow': {'label': 'main'}, 'currentWebview': {'label': 'main'}})
        # The child's endpoint is blocked by its policy: the first call moves it to the fallback.
        self.assertEqual(out['childFirst'], '1.0.0')
        self.assertEqual(out['childSecond'], 'x/y')
        # Only the first call tried the endpoint; later ones went straight to the message port.
        self.assertEqual(len(out['childBlocked']), 1, out['childBlocked'])
        self.assertTrue(out['childBlocked'][0].startswith('ipc://localhost'), out['childBlocked'])
        self.assertEqual(out['childRefused'], 'Command plugin:window|set_title not allowed by ACL')
        self.assertEqual(out['parentStillOnEndpoint'], '1.0.0')
        remote = out['remote']
        self.assertEqual(remote['/bridge/remote_frame.html'],
                         {'hasBridge': True, 'endpointError': 'Command plugin:app|version not allowed by ACL'})
        self.assertEqual(remote['/bridge/remote_frame_fallback.html'],
                         {'firstError': 'Command plugin:app|version not allowed by ACL',
                          'secondError': 'Command plugin:app|version not allowed by ACL'})

    def test_drag_region_presses(self):
        status, out, err = self.run_page(f'{LOCAL}/index.html', 'drag.js')
        self.assertEqual(status, 0, err)
        drag = {'invoked': True, 'prevented': True, 'propagated': False,
                'rejections': ['Command plugin:window|start_dragging not allowed by ACL']}
        maximize = {'invoked': True, 'prevented': True, 'propagated': False, 'rejections': []}
        nothing = {'invoked': False, 'prevented': False, 'propagated': True, 'rejections': []}
        expected = {'single': drag, 'double': maximize, 'triple': nothing, 'rightButton': nothing,
                    'childOfTrue': nothing, 'childOfDeep': drag, 'buttonInDeep': nothing, 'markedButton': drag,
                    'blocked': nothing, 'otherValue': drag, 'tabbable': nothing, 'untabbable': drag, 'plain': nothing}
        self.assertEqual(out, expected)


class RemotePage(BridgeCase):
    def test_every_call_but_the_channel_fetch_is_refused(self):
        status, out, err = self.run_page(f'{self.remote}/index.html', 'remote_calls.js', test_commands=True)
        self.assertEqual(status, 0, err)
        self.assertTrue(out.pop('marker'))
        self.assertTrue(out.pop('hasBridge'))
        fetch = out.pop('plugin:__CHANNEL_STORE__|fetch')
        self.assertEqual(fetch, {'error': 'missing channel id header'})  # answered, not refused
        for name, got in out.items():
            self.assertEqual(got, refusal(name), name)

    def test_drag_presses_are_refused(self):
        status, out, err = self.run_page(f'{self.remote}/index.html', 'drag.js')
        self.assertEqual(status, 0, err)
        self.assertEqual(out['double']['rejections'], ['Command plugin:window|internal_toggle_maximize not allowed by ACL'])
        self.assertEqual(out['single']['rejections'], ['Command plugin:window|start_dragging not allowed by ACL'])
        self.assertTrue(out['double']['prevented'])


# What a crash or a sanitizer leaves on stderr, and a failed check of GLib or GTK in the host (a
# call on a widget that is already gone).
CRASH = re.compile(r'Sanitizer|runtime error:|Segmentation fault|pure virtual|terminate called|Aborted|'
                   r'core dumped|double free|corrupted|\((?:com\.kestrovan|ordavin)[^)]*\): [\w-]*-CRITICAL')


class PendingCalls(BridgeCase):
    """Late answers to calls whose web view or process is gone do nothing: no crash, no sanitizer
    report, a clean exit. The ui probe reports the page's title and the host's log, where the
    `sleep` test command records each answer it gives."""
    COUNT, MS = 8, 3000

    def start_pending(self, page):
        """The host on pages/bridge/<page>, once the page's slow calls are with it."""
        url = f'{LOCAL}/{page}?count={self.COUNT}&ms={self.MS}'
        probe = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(url, assets=BRIDGE_PAGES, test_commands=True)])
        ui = UiProbe(probe, self.display)
        ui.wait_page_title('pending')
        return probe, ui

    def answered(self, ui):
        return len([r for r in list(ui.logs) if r['message'].startswith('sleep: answered')])

    def assertClean(self, ui, status):
        self.assertEqual(status, 0, ''.join(ui.other))
        self.assertEqual([line for line in ui.other if CRASH.search(line)], [])

    def test_answers_to_a_web_view_that_closed_itself_are_dropped(self):
        for page in ('pending.html', 'pending_fallback.html'):  # the command endpoint, the message port
            with self.subTest(page=page):
                probe, ui = self.start_pending(page)
                wid = wait_for_window(self.display, probe.pid)[0]
                ui.click_page(100, 100)  # the page closes itself
                ui.wait(lambda snapshot: not snapshot['pages'], 'no web view')
                self.assertLess(self.answered(ui), self.COUNT, 'the calls were answered before the web view went')
                self.wait_for(lambda: self.answered(ui) == self.COUNT, 'every call answered', probe, timeout=120)
                self.assertIsNone(probe.poll(), 'the process ended with the web view')
                send_close_request(self.display, wid)
                self.assertClean(ui, ui.wait_exit(60))

    def test_the_process_ends_cleanly_with_calls_in_flight(self):
        for page in ('pending.html', 'pending_fallback.html'):
            with self.subTest(page=page):
                probe, ui = self.start_pending(page)
                wid = wait_for_window(self.display, probe.pid)[0]
                send_close_request(self.display, wid)
                self.assertClean(ui, ui.wait_exit(60))
                self.assertLess(self.answered(ui), self.COUNT)


if __name__ == '__main__':
    unittest.main()
