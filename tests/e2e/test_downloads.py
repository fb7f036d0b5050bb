"""Downloads: saved into the user's download folder under a name that exists nowhere yet, never
over a file of the user's, never as a partial file under the final name, of any type and from
any origin; the bar below the page shows progress, then the file with a way to its folder, or
the failure in words."""
import os
import threading
import unittest

from ordavin_e2e import RECORDER, E2ETestCase, binary, harness_args
from window_ui import UiProbe, wait_json_lines

REPORT = b'%PDF-1.4 the page\'s report'
# Links as rows of 40 pixels from the page's top: the n-th one is clicked at y = 40 n + 20.
LINKS = b'<title>links</title><style>body { margin: 0 } a { display: block; height: 40px; width: 400px }</style>'


def click_link(ui, n):
    ui.click_page(100, 40 * n + 20)


class Downloads(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.run_env = self.env()
        self.folder = os.path.join(self.profile, 'Downloads')
        os.makedirs(self.folder)
        self.use_download_folder('$HOME/Downloads')
        # The desktop's handler for folders records what it is asked to open.
        self.opened = os.path.join(self._temp, 'opened.jsonl')
        handler = self.write('open-folder', RECORDER.format(out=self.opened))
        os.chmod(handler, 0o755)
        applications = os.path.join(self.run_env['XDG_DATA_HOME'], 'applications')
        os.makedirs(applications)
        with open(os.path.join(applications, 'folders.desktop'), 'w') as f:
            f.write(f'[Desktop Entry]\nType=Application\nName=Folders\nExec={handler} %u\nMimeType=inode/directory;\n')
        with open(os.path.join(self.run_env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\ninode/directory=folders.desktop\n')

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
            ui.wait(lambda s: name in s['labels'] and sum('Saved' in label for label in s['labels']) == link + 1,
                    f'{name} saved')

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
        ui.wait(lambda s: 'slow.bin' in s['labels'] and 'data.json' in s['labels']
                and sum('Saved' in label for label in s['labels']) == 2, 'both downloads saved')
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


if __name__ == '__main__':
    unittest.main()
