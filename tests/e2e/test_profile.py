"""The browser profile is private: every folder of it 0700, every file of it (cookies and site
storage included) without access for group or others, also what an older run left behind. A
profile or cache folder that cannot be made or written never stops the program: it runs with a
profile in memory, says so once in a bar above the page, and warns in the log."""
import os
import stat
import subprocess
import unittest

from ordavin_e2e import E2ETestCase, binary, harness_args, send_close_request, wait_for_window
from window_ui import UiProbe

GROUP_AND_OTHERS = stat.S_IRWXG | stat.S_IRWXO


class PrivateProfile(E2ETestCase):
    def test_profile_folders_and_files_are_the_users_alone(self):
        env = self.env()
        data = os.path.join(env['XDG_DATA_HOME'], 'ordavin-harness')
        cache = os.path.join(env['XDG_CACHE_HOME'], 'ordavin-harness')
        # What an older run left, readable by all.
        old = os.path.join(data, 'storage')
        os.makedirs(old, mode=0o755)
        os.chmod(data, 0o755)
        with open(os.path.join(old, 'older.sqlite'), 'w') as f:
            f.write('site data')
        os.chmod(os.path.join(old, 'older.sqlite'), 0o644)

        self.server.route('/page.html', lambda r: (200, {
            'Content-Type': 'text/html', 'Set-Cookie': 'session=abc; Max-Age=86400; Path=/'}, b'<title>p</title>'))
        run = self.harness(self.server.url('/page.html'), eval_js='''
            localStorage.setItem('kept', 'yes');
            const db = await new Promise((resolve, reject) => {
              const open = indexedDB.open('store', 1);
              open.onupgradeneeded = () => open.result.createObjectStore('things');
              open.onsuccess = () => resolve(open.result);
              open.onerror = () => reject(open.error);
            });
            await new Promise(resolve => {
              const tx = db.transaction('things', 'readwrite');
              tx.objectStore('things').put('value', 'key');
              tx.oncomplete = resolve;
            });
            return document.cookie''')
        self.assertRan(run)
        self.assertEqual(run.value, 'session=abc')

        entries = []
        for root in (data, cache):
            entries.append(root)
            for folder, folders, files in os.walk(root):
                entries += [os.path.join(folder, name) for name in folders + files]
        self.assertIn(os.path.join(data, 'cookies.sqlite'), entries)
        self.assertTrue(any('IndexedDB' in entry for entry in entries), entries)
        shared = {entry: oct(os.lstat(entry).st_mode & 0o777) for entry in entries
                  if not stat.S_ISLNK(os.lstat(entry).st_mode) and os.lstat(entry).st_mode & GROUP_AND_OTHERS}
        self.assertEqual(shared, {})
        with open(os.path.join(old, 'older.sqlite')) as f:
            self.assertEqual(f.read(), 'site data')


def read_only_mounts_work():
    probe = subprocess.run(['unshare', '-m', 'sh', '-c', 'mount --bind -o ro / /'], capture_output=True)
    return probe.returncode == 0


class UnusableProfile(E2ETestCase):
    def test_the_program_runs_says_so_once_and_keeps_nothing(self):
        name = 'ordavin-ui-probe'
        self.server.route('/store.html', lambda r: (200, {
            'Content-Type': 'text/html', 'Set-Cookie': 'session=abc; Max-Age=86400; Path=/'},
            b'<script>localStorage.setItem("kept", "yes"); document.title = "stored";</script>'))

        def file_at(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write('not a folder')

        def dangling_link_at(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(os.path.join(self._temp, 'gone', 'away'), path)

        cases = [
            # what, how the folders are spoilt (env, temp) -> argv prefix, words in the bar
            ('a writable profile', lambda env: [], None),
            ('the data home is a file', lambda env: file_at(env['XDG_DATA_HOME']) or [],
             'XDG_DATA_HOME names'),
            ('the cache home is a file', lambda env: file_at(env['XDG_CACHE_HOME']) or [],
             'XDG_CACHE_HOME names'),
            ('the profile folder is a file', lambda env: file_at(os.path.join(env['XDG_DATA_HOME'], name)) or [],
             'cannot be created (Not a directory)'),
            ('the profile folder is a dangling link',
             lambda env: dangling_link_at(os.path.join(env['XDG_DATA_HOME'], name)) or [], 'cannot be created'),
            ('the cache folder is a dangling link',
             lambda env: dangling_link_at(os.path.join(env['XDG_CACHE_HOME'], name)) or [], 'cannot be created'),
            ('the data home is missing and cannot be made',
             lambda env: env.update(XDG_DATA_HOME='/proc/ordavin-e2e/data') or [], 'cannot be created'),
            ('the data folder is read-only', self.read_only(name), 'cannot be written (Read-only file system)'),
        ]
        for what, spoil, words in cases:
            with self.subTest(what):
                env = self.env(os.path.join(self._temp, what.replace(' ', '-')))
                if words and 'Read-only' in words and not read_only_mounts_work():
                    self.skipTest('no read-only bind mounts here (unshare -m needs CAP_SYS_ADMIN)')
                prefix = spoil(env)
                process = self.start([*prefix, binary('ORDAVIN_UI_PROBE'), *harness_args(self.server.url('/store.html'))],
                                     env=env)
                ui = UiProbe(process, self.display)
                ui.wait_page_title('stored')
                wid = wait_for_window(self.display, process.pid)[0]
                bars = [label for label in ui.latest['labels'] if 'are not saved' in label]
                if words is None:
                    self.assertEqual(bars, [])
                    self.assertFalse([r for r in ui.logs if 'nothing of this run is saved' in r['message']])
                else:
                    self.assertEqual(len(bars), 1, ui.latest['labels'])
                    self.assertIn(words, bars[0])
                    self.assertTrue([r for r in ui.logs if r['level'] == 'WARN' and words in r['message']
                                     and 'nothing of this run is saved' in r['message']], ui.logs)
                    # Nothing of the run went to disk, wherever the folders are.
                    kept = [os.path.join(folder, f) for folder, _, files in os.walk(env['HOME']) for f in files
                            if f == 'cookies.sqlite' or 'localstorage' in folder.lower()]
                    self.assertEqual(kept, [])
                send_close_request(self.display, wid)
                self.assertEqual(ui.wait_exit(), 0)

    def test_the_program_itself_starts_with_a_profile_it_cannot_lock(self):
        # The program keeps a second process out with a lock in the profile folder: one that
        # cannot hold it must not keep the program from starting either.
        for what in ('the data home is a file', 'the data folder is read-only'):
            with self.subTest(what):
                env = self.env(os.path.join(self._temp, what.replace(' ', '-')))
                env['G_MESSAGES_DEBUG'] = 'all'  # the host's log
                prefix = []
                if 'file' in what:
                    with open(env['XDG_DATA_HOME'], 'w') as f:
                        f.write('not a folder')
                else:
                    if not read_only_mounts_work():
                        self.skipTest('no read-only bind mounts here (unshare -m needs CAP_SYS_ADMIN)')
                    prefix = self.read_only('ordavin')(env)
                process = self.start([*prefix, binary('ORDAVIN_PROGRAM')], env=env)
                wid = wait_for_window(self.display, process.pid)[0]
                send_close_request(self.display, wid)
                run = self.wait_exit(process)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn('nothing of this run is saved', run.stderr)

    def read_only(self, name):
        """Spoils nothing on disk: the data folder exists and is fine, but the program sees it
        through a read-only mount of its own."""
        def spoil(env):
            data = os.path.join(env['XDG_DATA_HOME'], name)
            os.makedirs(data, mode=0o700)
            return ['unshare', '-m', 'sh', '-c', 'mount --bind -o ro "$0" "$0" && exec "$@"', data]
        return spoil


if __name__ == '__main__':
    unittest.main()
