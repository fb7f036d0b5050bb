"""The browser profile is private: every folder of it 0700, every file of it (cookies and site
storage included) without access for group or others, also what an older run left behind."""
import os
import stat
import unittest

from ordavin_e2e import E2ETestCase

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


if __name__ == '__main__':
    unittest.main()
