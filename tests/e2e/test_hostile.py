"""Hostile input, end to end: everything a page sends is the page's choice, and each case below
gets its safe outcome in the real web view, through the harness.

Some cases need this run's invoke key, which no page can read. The test reads it from the host's
memory (the transport script text the host keeps for new documents), the way another program of
the same user could, and hands it to the page through the page server.
"""
import json
import os
import re
import threading
import time
import unittest
import urllib.parse

from ordavin_e2e import PAGES, E2ETestCase, OpenRecorder, status_kib

HOSTILE_PAGES = os.path.join(PAGES, 'hostile')
LOCAL = 'ordavin://localhost'
# Sanitizer builds hold more memory per allocation (red zones, the quarantine of freed memory).
MEMORY_FACTOR = 2 if 'address' in os.environ.get('ORDAVIN_SANITIZE', '') else 1
# The key is Z85 text; a freed copy of the script whose key the allocator has partly written over
# is no key, and must not count as a second one.
KEY_IN_SCRIPT = re.compile(rb"const invokeKey = JSON\.parse\('\"([0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20})\"'\);")


def page_file(name):
    with open(os.path.join(HOSTILE_PAGES, name), encoding='utf-8') as f:
        return f.read()


def invoke_key_of(pid, timeout=20):
    """This run's invoke key, read from the memory of the running host."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = set()
        with open(f'/proc/{pid}/maps') as maps, open(f'/proc/{pid}/mem', 'rb', buffering=0) as mem:
            for line in maps:
                fields = line.split()
                start, end = (int(x, 16) for x in fields[0].split('-'))
                path = fields[5] if len(fields) > 5 else ''
                # Writable private memory (heap, anonymous); reserved sanitizer ranges are huge.
                if not fields[1].startswith('rw') or (path and path != '[heap]') or end - start > 1 << 28:
                    continue
                try:
                    mem.seek(start)
                    found.update(KEY_IN_SCRIPT.findall(mem.read(end - start)))
                except (OSError, ValueError, OverflowError):
                    continue
        if len(found) == 1:
            return found.pop().decode()
        if len(found) > 1:
            raise AssertionError(f'more than one key in the host: {found}')
        time.sleep(0.2)
    raise AssertionError('no invoke key found in the host')


class HostileCase(E2ETestCase):
    timeout = 180
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.keys = None
        self.server.route('/keys', self._serve_keys)

    def _serve_keys(self, request):
        cors = {'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json'}
        if self.keys is None:
            return 503, cors, b'{}'
        return 200, cors, json.dumps(self.keys).encode()

    def local_url(self, page='index.html', **params):
        query = urllib.parse.urlencode({'server': self.server.origin, **params})
        return f'{LOCAL}/{page}?{query}'

    def remote_url(self, page='index.html', **params):
        query = urllib.parse.urlencode({'server': self.server.origin, **params})
        return f'{self.server.origin}/hostile/{page}?{query}'

    def eval_page(self, url, names, test_commands=True, keyed=False, memory=None, in_remote_frame=None):
        """Runs pages/hostile/<names> (one file name, or several pasted together) as the --eval
        script on `url` and returns (value, stderr). keyed: this run's key (and an earlier run's)
        are served to the page. memory: a list that receives the host's peak resident memory in
        KiB. in_remote_frame: a dict of parameters; the scripts then run in a frame of the page
        server's origin inside `url` (runner.html), and the value is what they returned there."""
        names = [names] if isinstance(names, str) else list(names)
        if in_remote_frame is None:
            body = '\n'.join(page_file(name) for name in names)
        else:
            # The runner posts {ok: value} or {error: text}; the frame gets as long as the run.
            body = (f"await frame(runnerUrl({json.dumps(','.join(names))}, 'remote', "
                    f"{{ base: server + '/hostile/', params: {json.dumps(in_remote_frame)} }}));\n"
                    f"const report = await reportOf('remote', {self.timeout * 1000});\n"
                    "if (report.error !== undefined || report === 'no report') throw report.error || report;\n"
                    "return report.ok;")
        eval_js = page_file('prelude.js') + '\n' + body
        self.keys = None  # an earlier run's keys are not this run's
        process = self.start_harness(url, eval_js=eval_js, assets=HOSTILE_PAGES, test_commands=test_commands,
                                     timeout=self.timeout)
        if keyed:
            current = invoke_key_of(process.pid)
            self.assertNotEqual(current, self.previous_key)
            self.keys = {'current': current, 'previous': self.previous_key}
        peak = [0]
        watching = memory is not None
        if watching:
            def watch():
                while process.poll() is None:
                    peak[0] = max(peak[0], status_kib(process.pid, 'VmHWM'))
                    time.sleep(0.05)
            watcher = threading.Thread(target=watch, daemon=True)
            watcher.start()
        run = self.wait_exit(process, timeout=self.timeout + 30)
        if watching:
            watcher.join()
            memory.append(peak[0])
        self.assertRan(run)
        return run.value, run.stderr

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.previous_key = None

    def earlier_run_key(self):
        """The key of an earlier run of the host, read while it ran."""
        if type(self).previous_key is None:
            process = self.start_harness(self.local_url(), assets=HOSTILE_PAGES)
            type(self).previous_key = invoke_key_of(process.pid)
            process.kill()
            process.wait()
        return self.previous_key


class InvokeKey(HostileCase):
    def test_wrong_keys_get_no_answer_one_stderr_line_each_and_run_nothing(self):
        self.earlier_run_key()
        out, err = self.eval_page(self.local_url(), 'keys.js', keyed=True)
        nothing = {'callback': [], 'error': [], 'channel': []}
        dropped = {'status': 500, 'response': None, 'size': 35, 'text': 'the command endpoint gave no answer'}
        for name in ('madeUp', 'empty', 'padded', 'truncated', 'upperCased', 'previousRun', 'blanks', 'nul', 'missing'):
            self.assertEqual(out['message'][name], nothing, name)
        for name in ('madeUp', 'empty', 'padded', 'truncated', 'upperCased', 'previousRun'):
            self.assertEqual(out['endpoint'][name], dropped, name)
        # A call without a key does not parse: it is answered with the parse failure, unrun.
        self.assertEqual(out['endpoint']['missing']['status'], 500)
        self.assertEqual(out['endpoint']['missing']['text'], 'missing Ordavin-Invoke-Key header')
        self.assertEqual(out['controlMessage'], {'callback': ['x'], 'error': [], 'channel': []})
        self.assertEqual(out['controlEndpoint']['response'], 'ok')
        lines = [line for line in err.splitlines() if 'invoke key' in line]
        self.assertEqual(len(lines), 8 + 6, err)
        for line in lines:
            self.assertIn('"stream"', line)
            self.assertNotIn(self.keys['current'], line)


NAMES = ['echo', '%65cho', 'echo\0', 'echo ', ' echo', 'ECHO', 'Echo', 'echo\u200b', 'e%63ho',
         '__proto__', 'constructor', 'toString', 'hasOwnProperty', '',
         'plugin:app|version', 'plugin%3Aapp%7Cversion', 'plugin:app|version\0', 'plugin:app|version ',
         'plugin:APP|version', 'PLUGIN:app|version', 'plugin:app|VERSION', 'plugin:app|__proto__',
         'plugin:__proto__|version', 'plugin:app|constructor', 'plugin:app||version', 'plugin:app|version|x']


def refused(name):
    return {'error': f'Command {name} not allowed by ACL'}


class CommandNames(HostileCase):
    def test_local_names_match_exactly_or_are_refused_and_are_decoded_once(self):
        out, err = self.eval_page(self.local_url(), 'names.js', keyed=True)
        out = json.loads(out)
        expected = {}
        for name in NAMES:
            if name == 'echo':
                expected[name] = {'ok': 1}
            elif name == 'plugin:app|version':
                expected[name] = {'ok': '1.0.0'}
            elif name.startswith('plugin:'):
                expected[name] = refused(name)  # not in the access table as spelt
            else:
                expected[name] = {'error': f'Command {name} not found'}  # a local page's own commands
        self.assertEqual(out['endpoint'], expected)
        self.assertEqual(out['message'], expected)

        def ok(text):
            return {'status': 200, 'response': 'ok', 'size': len(text.encode()), 'text': text}

        def not_found(name):
            text = json.dumps(f'Command {name} not found', ensure_ascii=False)
            return {'status': 200, 'response': 'error', 'size': len(text.encode()), 'text': text}
        self.assertEqual(out['raw'], {
            '%65cho': ok('1'), 'ec%68o': ok('1'), '%2565cho': not_found('%65cho'), 'echo%00': not_found('echo\0'),
            'echo%20': not_found('echo '), 'ECHO': not_found('ECHO'), 'echo/': not_found('echo/'),
            # The name is the path: a query or fragment is not part of it.
            'echo?x=1': ok('1'), 'echo#x': ok('1'),
            '%E2%80%8Becho': not_found('\u200becho'), 'ech%C3%B6': not_found('ech\u00f6'),
            'echo%FF': not_found('echo\ufffd'), 'plugin%3Aapp%7Cversion': ok('"1.0.0"'),
            'plugin:app%7cversion': ok('"1.0.0"'), 'plugin%253Aapp%257Cversion': not_found('plugin%3Aapp%7Cversion'),
            '%5F%5Fproto%5F%5F': not_found('__proto__'),
        })

    def test_remote_names_are_all_refused_as_spelt(self):
        out, err = self.eval_page(self.remote_url(), 'names.js')
        out = json.loads(out)
        expected = {name: refused(name) for name in NAMES}
        self.assertEqual(out['endpoint'], expected)
        self.assertEqual(out['message'], expected)


class Bodies(HostileCase):
    def test_hostile_bodies_get_clean_errors_in_bounded_memory(self):
        memory = []
        out, err = self.eval_page(self.local_url(), 'bodies.js', keyed=True, memory=memory)
        big = 64 * 1024 * 1024

        def failed(text):
            return {'status': 500, 'response': None, 'size': len(text), 'text': text}
        self.assertEqual(out['large']['response'], 'ok')
        self.assertEqual(out['large']['size'], big - 10)  # the string, quoted
        self.assertEqual(out['largeBytes']['text'],
                         '"invalid args `value` for command `echo`: command echo expected a value for key value '
                         'but the IPC call used a bytes payload"')
        self.assertEqual(out['empty']['text'],
                         '"invalid args `value` for command `echo`: command echo missing required key value"')
        self.assertEqual(out['emptyBytes'], out['largeBytes'])
        self.assertEqual(out['tooLarge'], failed('the request body is larger than 67108864 bytes'))
        self.assertEqual(out['tooLargeBytes'], out['tooLarge'])
        for name in ('invalidUtf8', 'huge', 'hugeNegative', 'garbage', 'twoValues', 'loneSurrogate'):
            self.assertEqual(out[name]['status'], 500, name)
            self.assertIsNone(out[name]['response'], name)
            self.assertIn('[json.exception.', out[name]['text'], name)
        self.assertIn('number overflow', out['huge']['text'])
        self.assertEqual(out['deep'], failed('JSON nested deeper than 128 levels at byte 128'))
        self.assertEqual(out['deepObject'], failed('JSON nested deeper than 128 levels at byte 644'))
        self.assertEqual(out['atLimit']['response'], 'ok')
        self.assertEqual(out['viaInvoke'], {'error': 'JSON nested deeper than 128 levels at byte 136'})
        self.assertEqual(out['after'], {'ok': '1.0.0'})
        # The 64 MiB echo is held a few times over (request, parsed value, answer), never more.
        print(f'bodies: host peak resident memory {memory[0] // 1024} MiB', flush=True)
        self.assertLess(memory[0], MEMORY_FACTOR * 1536 * 1024, 'KiB')

    def test_a_flood_of_large_remote_calls_is_refused_in_bounded_memory(self):
        memory = []
        out, err = self.eval_page(self.remote_url(), 'flood.js', memory=memory)
        print(f"flood: host peak resident memory {memory[0] // 1024} MiB; {out['reasons']}", flush=True)
        refused, busy = 'rejected: Command echo not allowed by ACL', \
            'rejected: the command endpoint is busy: more than 268435456 bytes of request bodies are being read'
        self.assertEqual(set(out['reasons']) - {refused, busy}, set())
        self.assertEqual(sum(out['reasons'].values()), 8)
        self.assertEqual(out['after'], {'error': 'Command plugin:app|version not allowed by ACL'})
        # WebKit holds each body in this process too; what the host adds is capped.
        self.assertLess(memory[0], MEMORY_FACTOR * 2048 * 1024, 'KiB')


class Burst(HostileCase):
    def test_ten_thousand_concurrent_calls_all_settle_with_their_own_values(self):
        out, err = self.eval_page(self.local_url(), 'burst.js')
        self.assertEqual(out['settled'], 10000, out)
        print(f"10000 calls settled in {out['seconds']:.1f} s; one more took {out['thenOne']:.0f} ms", flush=True)
        self.assertEqual(out['wrong'], [])
        self.assertEqual(out['version'], '1.0.0')  # and the host still answers


class Payloads(HostileCase):
    def test_payloads_arrive_as_data_as_events_and_results(self):
        out, err = self.eval_page(self.local_url(), 'payloads.js')
        self.assertEqual(out['eventCount'], 10)
        self.assertEqual({k: out[k] for k in ('events', 'endpoint', 'message')},
                         {k: [True] * 10 for k in ('events', 'endpoint', 'message')})
        self.assertTrue(out['noInjectedScriptRan'])
        self.assertTrue(out['prototypeClean'])


def refusals(*names):
    return [refused(name) for name in names]


class Origins(HostileCase):
    def setUp(self):
        super().setUp()
        self.reports = []
        self.server.route('/report', self._report)

    def _report(self, request):
        self.reports.append(json.loads(request.body))
        return 204, {}, b''

    def test_a_page_that_leaves_the_local_origin_is_refused_from_its_first_remote_call(self):
        then = self.server.url('/hostile/remote_calls_fallback.html')
        remote = self.server.url(f'/hostile/remote_calls.html?then={then}')
        process = self.start_harness(f'{LOCAL}/nav_local.html?next={remote}', assets=HOSTILE_PAGES,
                                     test_commands=True)
        deadline = time.monotonic() + 60
        while len(self.reports) < 2 and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.1)
        process.kill()
        run = self.wait_exit(process)
        self.assertEqual(len(self.reports), 2, run)
        endpoint, message = self.reports
        # The local page's call was answered before it navigated away.
        self.assertEqual(endpoint['local'], '"local"')
        self.assertEqual(endpoint['page'], '/hostile/remote_calls.html')
        self.assertEqual(endpoint['first'],
                         refusals('echo', 'plugin:app|version', 'plugin:event|listen', 'plugin:shell|open'))
        self.assertEqual(endpoint['again'], refused('echo'))
        self.assertEqual(message['page'], '/hostile/remote_calls_fallback.html')
        self.assertEqual(message['first'], refusals('echo'))
        self.assertEqual(message['again'], refused('plugin:app|version'))
        self.assertEqual([url.split('/')[2] for url in message['blocked']], ['localhost'])  # ipc://localhost/...

    def test_remote_frames_in_a_local_page_are_refused_over_both_transports(self):
        out, err = self.eval_page(self.local_url(), 'frames.js')
        for transport in ('endpoint', 'message'):
            report = out[transport]
            self.assertEqual(report['origin'], self.server.origin, transport)
            self.assertTrue(report['hasBridge'], transport)
            self.assertEqual(report['first'], refused('echo'), transport)
            self.assertEqual(report['again'], refused('plugin:app|version'), transport)
            self.assertEqual(report['parentBridge'], 'SecurityError', transport)
        self.assertEqual(len(out['message']['blocked']), 1)  # its first call tried the endpoint
        self.assertEqual(out['localStillWorks'], 'local')


DEFAULT_SCOPE = r'^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+'
SCOPE_REJECTION = f'Scoped command argument at position 0 was found, but failed regex validation {DEFAULT_SCOPE}'


class RecordedOpens(HostileCase):
    """A desktop handler for web addresses and a `firefox` on PATH, both recording their whole
    argument list, stand in for the system's programs."""

    def setUp(self):
        super().setUp()
        self.run_env = self.env()
        self.recorder = OpenRecorder(self._temp, self.run_env)

    def env(self, profile=None):
        return getattr(self, 'run_env', None) or super().env(profile)


class OpenTargets(RecordedOpens):
    def test_targets_are_refused_by_the_scope_or_handed_over_as_one_argument(self):
        out, err = self.eval_page(self.local_url(), 'open_targets.js', test_commands=False)
        print('open scope and hand-off, ms per call: ' +
              ', '.join(f'{name} {result.pop("ms")}' for name, result in out.items()), flush=True)
        big = 100 * 1024
        refused_by_scope = {'error': SCOPE_REJECTION}
        expected = {name: {'ok': None} for name in out}
        for name in ('flagFirst', 'lineBreakFirst', 'largeRefused', 'largeAlmost'):
            expected[name] = refused_by_scope
        self.assertEqual(out, expected)
        handed = [
            ['record-handler', 'https://a.example/a b  c'],
            ['record-handler', 'https://a.example/"q"\'s\''],
            ['record-handler', 'https://a.example --flag=1 --other'],
            ['record-handler', 'https://a.example/?a=1&b=2|calc;x=$HOME`id`>out'],
            ['record-handler', 'https://a.example/\r\n--injected'],
            ['record-handler', 'https://a.example/' + 'a' * big],
            ['firefox', 'https://a.example/"q" \\"r\\\\'],
            ['firefox', 'https://a.example --flag=1 & calc | x'],
            ['firefox', 'https://a.example/\r\n--injected'],
        ]
        self.assertEqual(sorted(self.recorder.wait(len(handed))), sorted(handed))


class WrappedFetch(HostileCase):
    def test_wrappers_installed_by_the_page_see_no_invoke_key(self):
        out, err = self.eval_page(self.local_url(), ('wrappers.js', 'wrapped.js'), keyed=True)
        self.assertEqual(out['endpoint'], {'ok': 'x'})
        self.assertEqual(out['endpointBytes']['error'],
                         'invalid args `value` for command `echo`: command echo expected a value for key value '
                         'but the IPC call used a bytes payload')
        self.assertEqual(out['message'], {'ok': 'y'})
        self.assertEqual(out['messageAgain'], {'ok': '1.0.0'})
        self.assertGreater(out['seenCount'], 20)  # the wrappers were in the way
        self.assertTrue(out['sawThen'])
        self.assertEqual(out['ipcFetches'], 0)  # the transport never used the page's fetch
        self.assertEqual(out['keySeen'], 0)

    def test_globals_a_parent_replaces_before_a_childs_scripts_run_see_no_invoke_key(self):
        # The parent: a local page, the start-URL page, a frame of the remote site inside a local page.
        for where, url, in_remote_frame, local in (('local page', self.local_url(), None, True),
                                                   ('start-URL page', self.remote_url(), None, False),
                                                   ('remote frame', self.local_url(), {}, False)):
            with self.subTest(where=where):
                out, err = self.eval_page(url, ('wrappers.js', 'early.js'), keyed=True, in_remote_frame=in_remote_frame)

                def answer(value):
                    return {'ok': value} if local else refused('echo')
                self.assertTrue(out['windowKept'])  # the parent's replacements were in the child's document
                self.assertEqual(out['keySeen'], 0)
                self.assertEqual(out['keyCaptured'], [])
                self.assertEqual(out['ipcFetches'], 0)  # the transport did not use the parent's fetch
                self.assertEqual(out['endpoint'], answer('endpoint'))
                self.assertEqual(out['messagePort'], [answer('messagePort')] * 2)
                self.assertEqual(out['keySetter'], answer('keySetter'))
                for result in out['ownPort']:  # the parent's port may have swallowed them
                    self.assertIn(result, (answer('ownPort'), 'pending'))


# The line the host (or the web process) writes for each message it drops because the document
# that sent it is no longer its frame's current one.
DROPPED = re.compile(r'dropped a page (call|message).*no longer current')
# The cases of kept.js; those that send a message from the replaced document with a kept function
# (unless the function throws).
KEPT = ('postMessage', 'postMessageFallback', 'messagePort', 'invoke', 'inFlight', 'pagehide', 'aboutBlank', 'srcdoc')
KEPT_SENT = ('postMessage', 'postMessageFallback', 'messagePort', 'aboutBlank', 'srcdoc')


class Documents(RecordedOpens):
    """A call is made by one document (one load of one frame), judged by that document's origin and
    answered only in that document; what a page keeps of an earlier document changes none of it."""

    def test_a_replaced_documents_functions_and_calls_act_for_nobody(self):
        for where in ('top', 'frame'):
            with self.subTest(where=where):
                before = len(self.recorder.records())
                if where == 'top':  # the start-URL page itself
                    out, err = self.eval_page(self.remote_url(where=where), 'kept.js', keyed=True)
                else:  # a frame of the remote site inside a local page
                    out, err = self.eval_page(self.local_url(), 'kept.js', keyed=True,
                                              in_remote_frame={'where': where})
                # The local documents that took the children's frames work (and one of them opens).
                for name in KEPT:
                    self.assertEqual(out['controls'][name], {'ok': {'echo': {'ok': name}}}, name)
                self.assertEqual(out['controls']['open'], {'ok': {'echo': {'ok': 'open'}, 'open': {'ok': None}}})
                # Nothing the former documents sent ran: only the local document's own open did.
                self.assertEqual(self.recorder.wait(before + 1)[before:],
                                 [['record-handler', f'https://control.example/{where}']])
                self.assertEqual(out['marker'], 'Command plugin:app|version not allowed by ACL')
                self.assertEqual(out['answered'], [])
                invoke = out['attacks']['invoke']  # on this build: a SecurityError of the child's former realm
                self.assertTrue(invoke == 'pending' or set(invoke) <= {'error', 'threw'}, invoke)
                self.assertIn(out['attacks']['inFlight']['result'], ('pending', refused('plugin:shell|open')))
                # Each message a kept function sent was dropped with a line on stderr.
                sent = [name for name in KEPT_SENT if out['sent'][name] is True]
                dropped = [line for line in err.splitlines() if DROPPED.search(line)]
                self.assertGreaterEqual(len(dropped), len(sent), (out['sent'], err[-3000:]))

    def test_parked_channel_data_is_fetched_only_by_the_document_it_was_parked_for(self):
        nothing = {'ok': {'got': {}, 'answers': ['{"error":"data not found"}']}}
        for where, url, thieves in (
                ('local page', self.local_url(), ('remoteFrame', 'remoteFrameMessagePort', 'remoteFrameRaw',
                                                  'localFrame', 'localFrameRaw')),
                ('start-URL page', self.remote_url(), ('startPage',))):
            with self.subTest(where=where):
                out, err = self.eval_page(url, ('scanner.js', 'parked.js'), keyed=True)
                self.assertEqual(sorted(out['stays']['ok']), [4096, 9004])  # bytes; ["x" * 9000]
                self.assertEqual(out['parked'], {name: {'ok': 'gone'} for name in thieves})
                self.assertEqual({name: out[name] for name in thieves}, {name: nothing for name in thieves})

    def test_answers_events_and_channel_messages_reach_only_the_document_that_asked(self):
        out, err = self.eval_page(self.remote_url('catch_all.html'), 'deliveries.js', keyed=True)
        # The markers came: no stream was sending any more, and each page got its own refusal.
        self.assertEqual(out['quiet'], {'ok': 'quiet'})
        self.assertEqual(out['markers'], ['Command plugin:app|version not allowed by ACL'] * 3)
        # Neither the start-URL page nor the pages that replaced its local child frames (the
        # listeners) saw anything meant for those.
        nothing = {'counts': {}, 'first': []}
        self.assertEqual(out['caughtHere'], nothing)
        self.assertEqual(out['caughtByNext'], {'endpoint': nothing, 'messagePort': nothing})
        # The listeners, one on each transport, got their own event, page channel messages (parked
        # and inline, with their end markers) and large result; the emitter its own event.
        own = {'ok': {
            'events': ['for-the-listener'],
            'stream': {'messages': [2048] * 3, 'end': 3},
            'small': {'messages': [16] * 2, 'end': 2},
            'large': [4096],
            'longStarted': True,
        }}
        self.assertEqual({name: out[name] for name in ('endpoint', 'messagePort')},
                         {'endpoint': own, 'messagePort': own})
        self.assertEqual(out['emitter'], {'ok': ['for-the-emitter']})

    def test_a_page_that_leaves_for_the_local_origin_takes_no_call_along(self):
        # The start-URL page holds back the answer to a call of its own and makes it fail while
        # the local document replaces it (leaves.html); the local document then opens an address
        # itself.
        landing = self.local_url('runner.html', script='control.js', name='landed',
                                 open='https://control.example/leaves')
        process = self.start_harness(self.remote_url('leaves.html', next=landing), assets=HOSTILE_PAGES,
                                     test_commands=True)
        records = self.recorder.wait(1)
        process.kill()
        self.wait_exit(process)
        self.assertEqual(records, [['record-handler', 'https://control.example/leaves']])


if __name__ == '__main__':
    unittest.main()
