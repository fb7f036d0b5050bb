"""The external open in the real web view: the link interception script and plugin:shell|open.

A temporary XDG data folder registers a desktop handler for https and mailto addresses that
records what it was given, and fake `firefox` and `google-chrome` programs on PATH do the same;
each records one JSON line holding its whole argument list.
"""
import json
import os

from ordavin_e2e import E2ETestCase, OpenRecorder, PageServer, binary, harness_args

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, 'shell')
LOCAL = 'ordavin://localhost'

DEFAULT_SCOPE = r'^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+'
SCOPE_REJECTION = f'Scoped command argument at position 0 was found, but failed regex validation {DEFAULT_SCOPE}'
REFUSAL = 'Command plugin:shell|open not allowed by ACL'


class ExternalOpen(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server.stop()
        cls.server = PageServer(PAGES)

    def setUp(self):
        super().setUp()
        self.run_env = self.env()
        self.recorder = OpenRecorder(self._temp, self.run_env, schemes=('https', 'mailto'),
                                     programs=('firefox', 'google-chrome'))

    def run_clicks(self, url, rejections):
        """Runs clicks.js on `url`; it waits for `rejections` unhandled rejections."""
        argv = [binary('ORDAVIN_HARNESS'), *harness_args(f'{url}?rejections={rejections}', os.path.join(PAGES, 'clicks.js'),
                                                         assets=PAGES, timeout=self.timeout)]
        run = self.run_binary(argv, env=self.run_env)
        self.assertRan(run)
        return run.value

    def test_local_page_hands_links_and_calls_to_the_system(self):
        out = self.run_clicks(f'{LOCAL}/links.html', 1)

        # Intercepted: target exactly "_blank" and a web, mail or telephone address; a click on
        # an element inside the link counts as a click on the link.
        for link in ('blank', 'nested', 'mail', 'plus'):
            self.assertTrue(out['prevented'][link], link)
        # Left to the web view.
        for link in ('none', 'self', 'top', 'upper', 'mixed', 'spaced', 'ftp', 'nohref', 'stopped'):
            self.assertFalse(out['prevented'][link], link)
        self.assertTrue(out['stayed'])
        # The telephone link with a plus sign is outside the scope; its promise is not handled.
        self.assertEqual(out['rejections'], [SCOPE_REJECTION])

        calls = out['calls']
        for name in ('direct', 'withNull', 'firefox', 'chrome'):
            self.assertEqual(calls[name], {'ok': None}, name)
        self.assertEqual(calls['missingProgram'], {'error': 'Scoped shell IO error: No such file or directory (os error 2)'})
        self.assertEqual(calls['noHandler'], {'error': 'Scoped shell IO error: Operation not supported (os error 95)'})
        self.assertEqual(calls['unknownProgram'],
                         {'error': 'invalid args `with` for command `open`: unknown program Netscape'})
        self.assertEqual(calls['wrongWith'],
                         {'error': 'invalid args `with` for command `open`: invalid type: integer `5`, expected a string'})
        self.assertEqual(calls['missingPath'],
                         {'error': 'invalid args `path` for command `open`: command open missing required key path'})
        self.assertEqual(calls['wrongPath'],
                         {'error': 'invalid args `path` for command `open`: invalid type: sequence, expected a string'})
        self.assertEqual(calls['file'], {'error': SCOPE_REJECTION})
        self.assertEqual(calls['plus'], {'error': SCOPE_REJECTION})
        for name in ('execute', 'spawn', 'stdinWrite', 'kill'):
            word = 'stdin_write' if name == 'stdinWrite' else name
            self.assertEqual(calls[name], {'error': f'Command plugin:shell|{word} not allowed by ACL'}, name)

        expected = [
            ['record-handler', 'https://ab.example/blank?q=1'],
            ['record-handler', 'https://ab.example/nested'],
            ['record-handler', 'mailto:someone@example.com'],
            ['record-handler', 'https://ab.example/direct'],
            ['record-handler', 'https://ab.example/with-null'],
            # a named program gets the target as its one argument, quotes and spaces included
            ['firefox', 'https://ab.example/p q"r'],
            ['google-chrome', 'mailto:someone@example.com?subject=a b'],
        ]
        self.assertEqual(sorted(self.recorder.wait(len(expected))), sorted(expected))

    def test_named_elements_of_the_page_keep_the_interception_working(self):
        eval_js = self.signal_js() + r'''
const click = (id) => {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, view: window });
  document.getElementById(id).dispatchEvent(event);
  return event.defaultPrevented;
};
// The input is there: the document and the forms answer with the page's elements.
const named = document.querySelector instanceof HTMLImageElement && document.forms[0].parentElement instanceof HTMLInputElement;
signal(JSON.stringify({ named, inside: click('inside'), deep: click('deep') }));
await new Promise((resolve) => setTimeout(resolve, 120000));
'''
        process = self.start([binary('ORDAVIN_HARNESS'), *harness_args(f'{LOCAL}/clobbered_links.html',
                                                                      self.write('eval.js', eval_js), assets=PAGES)],
                             env=self.run_env)
        # A click outside any link ends its walk; one inside a link in such a form opens it.
        self.wait_signal(json.dumps({'named': True, 'inside': False, 'deep': True}, separators=(',', ':')), process)
        self.assertEqual(self.recorder.wait(1), [['record-handler', 'https://ab.example/clobbered']])

    def test_remote_page_opens_nothing(self):
        out = self.run_clicks(self.server.url('/links.html'), 4)

        # The script still suppresses the new window; the host refuses the call.
        for link in ('blank', 'nested', 'mail', 'plus'):
            self.assertTrue(out['prevented'][link], link)
        self.assertTrue(out['stayed'])
        self.assertEqual(out['rejections'], [REFUSAL] * 4)
        for name, result in out['calls'].items():
            if name in ('execute', 'spawn', 'stdinWrite', 'kill'):
                continue
            self.assertEqual(result, {'error': REFUSAL}, name)
        self.assertEqual(self.recorder.wait(0), [])
