"""Downloads: saved into the user's download folder under a name that exists nowhere yet, never
over a file of the user's, never as a partial file under the final name, of any type and from
any origin; the bar below the page shows progress, then the file with a way to its folder, or
the failure in words. A page that downloads on its own gets one file; the next ones from the
origin of the document that started them wait, unwritten, for the user's Allow or Block, which
is kept; each press of the user's in the page lets one more through."""
import json
import os
import re
import threading
import unittest

from ordavin_e2e import (RECORDER, E2ETestCase, PageServer, binary, harness_args, send_close_request,
                         wait_for_window, wait_until)
from window_ui import UiProbe, wait_json_lines

REPORT = b'%PDF-1.4 the page\'s report'
# Links as rows of 40 pixels from the page's top: the n-th one is clicked at y = 40 n + 20.
LINKS = b'<title>links</title><style>body { margin: 0 } a { display: block; height: 40px; width: 400px }</style>'


def click_link(ui, n):
    ui.click_page(100, 40 * n + 20)


def attachment(name):
    return lambda r: (200, {'Content-Type': 'application/octet-stream',
                            'Content-Disposition': f'attachment; filename="{name}"'}, b'data of ' + name.encode())


def frames(sources):
    """A page's frames, each loading one of `sources`, as one script adds them."""
    return ('<script>for (const src of %s) { const f = document.createElement("iframe"); f.src = src; '
            'document.documentElement.appendChild(f); }</script>' % json.dumps(sources))


def question(origin):
    return f'{origin} wants to download multiple files'


class Downloads(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.run_env = self.env()
        self.folder = os.path.join(self.profile, 'Downloads')
        os.makedirs(self.folder)
        self.use_download_folder('$HOME/Downloads')
        # The desktop's handler for folders and for the downloaded files records what it is asked to open.
        self.opened = os.path.join(self._temp, 'opened.jsonl')
        handler = self.write('open-folder', RECORDER.format(out=self.opened))
        os.chmod(handler, 0o755)
        applications = os.path.join(self.run_env['XDG_DATA_HOME'], 'applications')
        os.makedirs(applications)
        with open(os.path.join(applications, 'folders.desktop'), 'w') as f:
            f.write(f'[Desktop Entry]\nType=Application\nName=Folders\nExec={handler} %u\n'
                    'MimeType=inode/directory;application/octet-stream;\n')
        with open(os.path.join(self.run_env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\ninode/directory=folders.desktop\n'
                    'application/octet-stream=folders.desktop\n')

    def use_download_folder(self, value):
        os.makedirs(self.run_env['XDG_CONFIG_HOME'], exist_ok=True)
        with open(os.path.join(self.run_env['XDG_CONFIG_HOME'], 'user-dirs.dirs'), 'w') as f:
            f.write(f'XDG_DOWNLOAD_DIR="{value}"\n')

    def start_probe(self, url, assets=None):
        process = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(url, assets=assets)], env=self.run_env)
        return UiProbe(process, self.display)

    def folder_contents(self):
        contents = {}
        for name in os.listdir(self.folder):
            with open(os.path.join(self.folder, name), 'rb') as f:
                contents[name] = f.read()
        return contents

    def test_taken_names_are_kept_and_every_kind_of_download_gets_a_free_name(self):
        # The user's own files, under the names the downloads suggest first.
        for name, data in (('report.pdf', b'mine'), ('report (1).pdf', b'mine too'), ('notes.txt', b'my notes')):
            with open(os.path.join(self.folder, name), 'wb') as f:
                f.write(data)
        self.server.route('/report', lambda r: (200, {'Content-Type': 'application/pdf'}, REPORT))
        self.server.route('/attachment', lambda r: (200, {
            'Content-Type': 'application/pdf', 'Content-Disposition': 'attachment; filename="report.pdf"'},
            b'%PDF-1.4 attached'))
        self.server.route('/files/table.bin', lambda r: (200, {'Content-Type': 'application/x-ordavin-table'},
                                                         b'\x00\x01binary'))
        self.server.route('/shown.html', lambda r: (200, {'Content-Type': 'text/html'}, b'<p>a page</p>'))
        # Every kind, clicked one after the other by the user: a download attribute, a link
        # answered as an attachment (the same name: it takes the next free one), data made by the
        # page (a blob), a type the browser would show, a type it cannot show.
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, LINKS + b'''
<a download="report.pdf" href="/report">report</a>
<a href="/attachment">attachment</a>
<a id="blob" download="notes.txt">notes</a>
<a download href="/shown.html">page</a>
<a href="/files/table.bin">table</a>
<script>blob.href = URL.createObjectURL(new Blob(['written by the page']));</script>'''))
        ui = self.start_probe(self.server.url('/page.html'))
        ui.wait_page_title('links')
        for link, name in enumerate(('report (2).pdf', 'report (3).pdf', 'notes (1).txt', 'shown.html', 'table.bin')):
            click_link(ui, link)
            # The newest download in the bar, the others behind its button.
            ui.wait(lambda s: name in s['labels'] and any('Saved' in label for label in s['labels'])
                    and (link == 0 or f'{link} more' in [b['label'] for b in s['buttons']]), f'{name} saved')

        contents = self.folder_contents()
        self.assertEqual(contents.pop('report.pdf'), b'mine')
        self.assertEqual(contents.pop('report (1).pdf'), b'mine too')
        self.assertEqual(contents.pop('notes.txt'), b'my notes')
        # Nothing else is left in the folder.
        self.assertEqual(contents.pop('report (2).pdf'), REPORT)
        self.assertEqual(contents.pop('report (3).pdf'), b'%PDF-1.4 attached')
        self.assertEqual(contents, {'notes (1).txt': b'written by the page', 'shown.html': b'<p>a page</p>',
                                    'table.bin': b'\x00\x01binary'})

        # Show in Folder (the first row) reaches the desktop's handler for the download folder.
        ui.click('Show in Folder')
        opened = wait_json_lines(self.opened, 'the folder handed to the desktop')
        self.assertEqual(opened[0][1:], [self.folder])

    def test_the_local_origin_downloads_and_progress_shows_with_no_file_under_the_final_name(self):
        assets = os.path.join(self._temp, 'assets')
        os.makedirs(assets)
        with open(os.path.join(assets, 'index.html'), 'w') as f:
            f.write(LINKS.decode() + '<a download href="/data.json">data</a>'
                    f'<a href="{self.server.url("/slow.bin")}">slow</a>')
        with open(os.path.join(assets, 'data.json'), 'w') as f:
            f.write('{"from": "the local origin"}')
        # Half the file, then the rest once the test has looked at the download in progress.
        go_on = threading.Event()
        half = b'x' * 300_000

        def slow(request):
            def body():
                yield half
                go_on.wait(60)
                yield half
            return 200, {'Content-Type': 'application/octet-stream', 'Content-Length': str(2 * len(half)),
                         'Content-Disposition': 'attachment; filename="slow.bin"'}, body()
        self.server.route('/slow.bin', slow)
        ui = self.start_probe('ordavin://localhost/index.html', assets=assets)
        ui.wait_page_title('links')
        click_link(ui, 0)
        ui.wait(lambda s: 'data.json' in s['labels'] and any('Saved' in label for label in s['labels']),
                'data.json saved')
        click_link(ui, 1)
        try:
            snapshot = ui.wait(lambda s: any(' of ' in label for label in s['labels'])
                               and any(0 < fraction < 1 for fraction in s['progress']), 'a download in progress')
            self.assertIn('slow.bin', snapshot['labels'])
            self.assertIn('Cancel', [b['label'] for b in snapshot['buttons']])
            names = os.listdir(self.folder)
            self.assertNotIn('slow.bin', names)
            self.assertEqual(len([n for n in names if n.startswith('slow.bin.') and n.endswith('.part')]), 1, names)
        finally:
            go_on.set()
        ui.wait(lambda s: 'slow.bin' in s['labels'] and any('Saved' in label for label in s['labels'])
                and '1 more' in [b['label'] for b in s['buttons']], 'both downloads saved')
        self.assertEqual(self.folder_contents(), {'data.json': b'{"from": "the local origin"}', 'slow.bin': half * 2})

    def test_failures_are_told_in_words_and_leave_no_file(self):
        def cut_short(request):
            def body():
                yield b'y' * 1000
            return 200, {'Content-Type': 'application/octet-stream', 'Content-Length': '100000',
                         'Content-Disposition': 'attachment; filename="cut.bin"'}, body()
        self.server.route('/cut.bin', cut_short)
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'},
                                                   b'<iframe src="/cut.bin"></iframe>'))
        ui = self.start_probe(self.server.url('/page.html'))
        snapshot = ui.wait_label('Failed: ')
        self.assertIn('cut.bin', snapshot['labels'])
        self.assertEqual(os.listdir(self.folder), [])

    def test_a_download_folder_that_cannot_be_made_is_a_failure_in_words(self):
        with open(os.path.join(self.profile, 'not-a-folder'), 'w') as f:
            f.write('a file')
        self.use_download_folder('$HOME/not-a-folder/Downloads')
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'},
                                                   b'<a id="a" download="x.txt" href="data:,x">x</a>'
                                                   b'<script>onload = () => a.click()</script>'))
        ui = self.start_probe(self.server.url('/page.html'))
        snapshot = ui.wait_label('Failed: ')
        failure = [label for label in snapshot['labels'] if label.startswith('Failed: ')][0]
        self.assertIn('not-a-folder/Downloads', failure)
        with open(os.path.join(self.profile, 'not-a-folder')) as f:
            self.assertEqual(f.read(), 'a file')


    # ---- downloads a page starts on its own ------------------------------------------------------

    def attachments(self, prefix, count, origin=None):
        """`count` addresses answered as attachments named "<prefix>-<n>.bin"."""
        for n in range(count):
            self.server.route(f'/{prefix}/{n}', attachment(f'{prefix}-{n}.bin'))
        return [f'{origin or self.server.origin}/{prefix}/{n}' for n in range(count)]

    def served(self, prefix):
        return len([path for _, path in self.server.requests if path.startswith(f'/{prefix}/')])

    def answers_file(self):
        return os.path.join(self.run_env['XDG_DATA_HOME'], 'ordavin-ui-probe', 'permissions.json')

    def kept_answers(self):
        with open(self.answers_file()) as f:
            return json.load(f)['origins']

    def keep_answers(self, origins):
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        with open(self.answers_file(), 'w') as f:
            json.dump({'version': 1, 'origins': origins}, f)

    def wait_files(self, count, what):
        """The folder's names, sorted, once it holds `count` files and no partial one."""
        def found():
            names = os.listdir(self.folder)
            return sorted(names) if len(names) == count and not any(n.endswith('.part') for n in names) else None
        return wait_until(found, what, detail=lambda: f'folder: {os.listdir(self.folder)}')

    def close(self, ui):
        send_close_request(self.display, wait_for_window(self.display, ui.process.pid)[0])
        self.assertEqual(ui.wait_exit(), 0)

    def test_a_page_downloading_on_its_own_gets_one_file_and_the_rest_wait_unwritten_for_the_answer(self):
        sources = self.attachments('flood', 40)
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, LINKS + (
            '<a download="mine.txt" href="data:,clicked">mine</a>' + frames(sources)).encode()))
        ui = self.start_probe(self.server.url('/page.html'))
        origin = self.server.origin
        # 40 frames answered as attachments, with no action of the user's: the first download
        # proceeds, the others wait for one question. (Those waiting hold their connections, so
        # only as many as the engine opens to one server have reached the host yet.)
        ui.wait(lambda s: question(origin) in s['labels'] and any(label.endswith(' downloads are waiting')
                                                                  for label in s['labels']), 'the question')
        first = self.wait_files(1, 'the first download saved')
        self.assertRegex(first[0], r'^flood-\d+\.bin$')

        # Block: the waiting ones are cancelled, never written, and so is every later one; the
        # answer is kept for the origin.
        ui.click('Block')
        settled = ui.wait_log(lambda r: 'may not download multiple files: ' in r['message'], 'of the answer')
        waited = int(re.search(r': (\d+) downloads cancelled', settled[0]['message']).group(1))
        wait_until(lambda: self.served('flood') == 40, 'all 40 downloads asked of the server')
        wait_until(lambda: len([r for r in ui.logs if r['message'].startswith('download refused: ')]) == 39 - waited,
                   f'{39 - waited} more downloads refused', detail=lambda: f'log: {ui.logs[-5:]}')
        ui.wait(lambda s: question(origin) not in s['labels'], 'the question gone')
        self.assertEqual(sorted(os.listdir(self.folder)), first)
        self.assertEqual(self.kept_answers(), {origin: {'automatic-downloads': 'block'}})

        # Downloads the user asks for, one per click, still work on that origin.
        click_link(ui, 0)
        self.wait_files(2, 'the clicked download saved')
        click_link(ui, 0)
        self.assertEqual(self.wait_files(3, 'the second clicked download saved'),
                         sorted(first + ['mine.txt', 'mine (1).txt']))
        self.assertEqual(self.folder_contents()['mine (1).txt'], b'clicked')
        self.assertFalse([label for s in ui.snapshots[-3:] for label in s['labels'] if 'wants to download' in label])

    def test_allowing_multiple_downloads_saves_the_waiting_ones_and_holds_after_a_restart(self):
        sources = self.attachments('batch', 5)
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, frames(sources).encode()))
        ui = self.start_probe(self.server.url('/page.html'))
        origin = self.server.origin
        ui.wait(lambda s: question(origin) in s['labels'] and '4 downloads are waiting' in s['labels'],
                'the question with 4 downloads waiting')
        self.wait_files(1, 'the first download saved')
        ui.click('Allow')
        self.assertEqual(self.wait_files(5, 'every download saved'), [f'batch-{n}.bin' for n in range(5)])
        self.assertEqual(self.folder_contents()['batch-3.bin'], b'data of batch-3.bin')
        self.assertEqual(self.kept_answers(), {origin: {'automatic-downloads': 'allow'}})
        self.close(ui)

        again = self.attachments('again', 5)
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, frames(again).encode()))
        ui = self.start_probe(self.server.url('/page.html'))
        self.wait_files(10, 'the next run\'s downloads saved without asking')
        self.assertFalse([label for s in ui.snapshots for label in s['labels'] if 'wants to download' in label])

    def test_downloads_are_judged_by_the_origin_of_the_document_that_started_them(self):
        # The page's origin may download multiple files; a frame of another origin inside it may not
        # borrow that answer, however it starts its downloads.
        trusted = self.server.origin
        other = f'http://localhost:{self.server.port}'
        own = self.attachments('own', 3)
        frame_files = self.attachments('frame', 5, origin=other)
        self.server.route('/redirect', lambda r: (302, {'Location': r.path.partition('?to=')[2]}, b''))
        through_trusted = [f'{trusted}/redirect?to={source}' for source in frame_files]
        self.server.route('/blank.html', lambda r: (200, {'Content-Type': 'text/html'}, b'<p>trusted</p>'))
        kept_function = '''<iframe id="child" src="/blank.html"></iframe><script>
child.onload = () => {
  if (!window.kept) {
    // A function of the child's document, kept while the child goes to the trusted origin.
    window.kept = child.contentWindow.Function('doc', 'sources', `for (const src of sources) {
      const f = doc.createElement('iframe'); f.src = src; doc.documentElement.appendChild(f); }`);
    child.src = %s;
  } else {
    kept(document, %s);
  }
};
</script>''' % (json.dumps(trusted + '/blank.html'), json.dumps(frame_files))
        cases = [
            ('a frame of another origin', frames(frame_files), other),
            ('downloads through redirects on the trusted origin', frames(through_trusted), other),
            ('a kept function of a replaced document', kept_function, other),
            ('a document that sends no referrer', '<meta name="referrer" content="no-referrer">' + frames(frame_files),
             None),
        ]
        for name, frame_page, asker in cases:
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.unlink(os.path.join(self.folder, entry))
                self.server.requests.clear()
                self.keep_answers({trusted: {'automatic-downloads': 'allow'}})
                self.server.route('/frame.html', lambda r, page=frame_page: (
                    200, {'Content-Type': 'text/html'}, page.encode()))
                self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, (
                    f'<iframe src="{other}/frame.html"></iframe>' + frames(own)).encode()))
                ui = self.start_probe(self.server.url('/page.html'))
                if asker:
                    ui.wait(lambda s: question(asker) in s['labels'] and '4 downloads are waiting' in s['labels'],
                            f'the question of {asker}')
                else:
                    ui.wait_log(lambda r: r['level'] == 'WARN' and 'does not say where it is from' in r['message'],
                                'of the refusal')
                    wait_until(lambda: self.served('frame') == 5, 'the frame\'s five downloads asked for')
                # The page's own downloads all proceed; of the frame's, only the one the limit lets
                # through.
                names = self.wait_files(4, 'the page\'s three downloads and one of the frame\'s')
                self.assertEqual([n for n in names if n.startswith('own-')], ['own-0.bin', 'own-1.bin', 'own-2.bin'])
                self.assertFalse([label for s in ui.snapshots for label in s['labels'] if question(trusted) in label])
                if not asker:
                    self.assertFalse([label for s in ui.snapshots for label in s['labels'] if 'wants to' in label])
                self.assertEqual(self.kept_answers(), {trusted: {'automatic-downloads': 'allow'}})
                ui.process.kill()
                ui.wait_exit()

    # ---- the bar ---------------------------------------------------------------------------------

    def test_forty_running_downloads_keep_to_one_row_and_each_can_still_be_handled(self):
        # Forty servers (the engine opens only a few connections to one), each sending half its
        # file, then the rest once the test lets them go on.
        go_on = threading.Event()
        self.addCleanup(go_on.set)
        servers = [self.server]
        for _ in range(39):
            servers.append(PageServer())
            self.addCleanup(servers[-1].stop)
        half = bytes(range(256)) * 400  # binary, so the desktop takes it for application/octet-stream

        def slow(name):
            def answer(request):
                def body():
                    yield half
                    go_on.wait(90)
                    yield half
                return 200, {'Content-Type': 'application/octet-stream', 'Content-Length': str(2 * len(half)),
                             'Content-Disposition': f'attachment; filename="{name}"'}, body()
            return answer
        sources = []
        for n, server in enumerate(servers):
            server.route(f'/file/{n}', slow(f'file-{n}.bin'))
            sources.append(server.url(f'/file/{n}'))
        # The user let the page download multiple files before; it starts them once the test has
        # seen the window without a bar.
        self.keep_answers({self.server.origin: {'automatic-downloads': 'allow'}})
        start = self.gate('start')
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, (
            '<title>files</title><script>' + self.gate_js() + 'gate("start").then(() => { for (const src of '
            + json.dumps(sources) + ') { const f = document.createElement("iframe"); f.src = src; '
            'document.documentElement.appendChild(f); } });</script>').encode()))
        ui = self.start_probe(self.server.url('/page.html'))
        before = ui.wait(lambda s: s['windows'] and any(p['title'] == 'files' for p in s['pages']), 'the page')
        window, page_height = before['windows'][0], before['pages'][0]['height']
        start.set()

        def parts():
            return [name for name in os.listdir(self.folder) if name.endswith('.part')]
        def shown_downloads(s):
            """The downloads the bar accounts for: its Cancel buttons and those behind "N more"."""
            more = [int(b['label'].split()[0]) for b in s['buttons'] if b['label'].endswith(' more')]
            return len([b for b in s['buttons'] if b['label'] == 'Cancel']) + sum(more)
        running = ui.wait(lambda s: len(parts()) == 40 and shown_downloads(s) == 40, 'forty downloads running')
        # One row of the bar: the page keeps its height but for that row, the window its size.
        bar_page_height = running['pages'][0]['height']
        self.assertGreater(bar_page_height, page_height - 100, f'the page: {page_height} px, then {bar_page_height} px')
        self.assertEqual(running['windows'], [window])
        self.assertIn('39 more', [b['label'] for b in running['buttons']])
        self.assertEqual(running['labels'].count('Starting…') + len([l for l in running['labels'] if ' of ' in l]), 1)

        # The others are in the list behind the button; one of them is cancelled there.
        ui.click('39 more')
        listed = ui.wait(lambda s: len([b for b in s['buttons'] if b['label'] == 'Cancel']) > 3, 'the list open')
        self.assertEqual(listed['pages'][0]['height'], bar_page_height)
        ui.click('Cancel')
        ui.wait_label('Cancelled')
        wait_until(lambda: len(parts()) == 39, 'the cancelled download\'s partial file removed')
        go_on.set()
        names = self.wait_files(39, 'the other 39 saved')
        self.assertEqual(len([n for n in names if n.startswith('file-')]), 39)

        # Every finished one can be opened, shown in its folder and dismissed from the list.
        ui.click('Open')
        ui.click('Show in Folder')
        wait_until(lambda: len(wait_json_lines(self.opened, 'the file or the folder handed to the desktop')) == 2,
                   'both handed to the desktop', detail=lambda: f'{ui.latest["labels"][:6]}')
        opened = sorted((record[1] for record in wait_json_lines(self.opened, 'both')), key=len)
        self.assertEqual(opened[0], self.folder)
        self.assertEqual(os.path.dirname(opened[1]), self.folder)
        self.assertIn(os.path.basename(opened[1]), names)
        ui.click('Remove from list')
        ui.wait(lambda s: '38 more' in [b['label'] for b in s['buttons']], 'one dismissed from the list')
        ui.click('Remove Finished')
        cleared = ui.wait(lambda s: not [b for b in s['buttons'] if b['label'].endswith(' more')]
                          and 'Saved' in ' '.join(s['labels']), 'the list cleared, the newest one in the bar')
        self.assertEqual(cleared['pages'][0]['height'], bar_page_height)
        ui.click('Remove from list')
        done = ui.wait(lambda s: not s['buttons'], 'the bar gone')
        self.assertEqual(done['pages'][0]['height'], page_height)
        self.assertEqual(done['windows'], [window])
        self.assertEqual(len(os.listdir(self.folder)), 39)


if __name__ == '__main__':
    unittest.main()
