"""The program installed with `cmake --install`: under a prefix of its own choosing (with a space in
it) and staged under DESTDIR, it finds its web-process extension from its own folder and runs from
there; the desktop entry, icons and AppStream metadata are in place, valid, and the desktop entry
starts the installed program."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from ordavin_e2e import E2ETestCase, binary, send_close_request, wait_for_window, wait_until, xdotool, xprop

IDENTIFIER = 'com.kestrovan.ordavinchat'
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def cmake_install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop('DESTDIR', None)
    if destdir:
        env['DESTDIR'] = destdir
    result = subprocess.run([binary('ORDAVIN_CMAKE'), '--install', binary('ORDAVIN_BUILD_DIR'), '--prefix', prefix],
                            env=env, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f'cmake --install failed:\n{result.stdout}{result.stderr}')


def running(pid):
    """Whether the process exists and has not ended (a process nobody waits for stays a zombie)."""
    try:
        with open(f'/proc/{pid}/stat') as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n' and head[12:16] == b'IHDR', path
    return struct.unpack('>II', head[16:24])


class Installed(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = tempfile.mkdtemp(prefix='ordavin-install-')
        # Where each install's files are, and the prefix the program was installed for.
        cls.prefix = os.path.join(cls.root, 'a prefix', 'opt')
        cmake_install(cls.prefix)
        cls.staged_prefix = '/opt/ordavin-staged'
        cls.staged = os.path.join(cls.root, 'stage') + cls.staged_prefix
        cmake_install(cls.staged_prefix, destdir=os.path.join(cls.root, 'stage'))
        cls.installs = {'prefix': cls.prefix, 'DESTDIR': cls.staged}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        super().tearDownClass()

    def test_files_in_place_and_valid(self):
        webext = f'{binary("ORDAVIN_WEBEXT_INSTALL_DIR")}/libordavin-webext.so'
        expected = sorted(
            ['bin/ordavin', webext, f'share/applications/{IDENTIFIER}.desktop',
             f'share/metainfo/{IDENTIFIER}.metainfo.xml', f'share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg',
             'share/doc/ordavin/copyright'] +
            [f'share/icons/hicolor/{s}x{s}/apps/{IDENTIFIER}.png' for s in ICON_SIZES])
        for name, root in self.installs.items():
            with self.subTest(name):
                found = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
                self.assertEqual(found, expected)
                for size in ICON_SIZES:
                    self.assertEqual(png_size(f'{root}/share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png'),
                                     (size, size))
                metainfo = f'{root}/share/metainfo/{IDENTIFIER}.metainfo.xml'
                for argv in (['desktop-file-validate', f'{root}/share/applications/{IDENTIFIER}.desktop'],
                             ['appstreamcli', 'validate', '--no-net', metainfo]):
                    result = subprocess.run(argv, capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        # Exec names the program where the prefix put it, quoted for the space; DESTDIR is not part of it.
        with open(f'{self.prefix}/share/applications/{IDENTIFIER}.desktop', encoding='utf-8') as f:
            entry = f.read()
        self.assertIn(f'\nExec="{self.prefix}/bin/ordavin"\n', entry)
        self.assertIn(f'\nStartupWMClass={IDENTIFIER}\n', entry)
        self.assertIn(f'\nIcon={IDENTIFIER}\n', entry)
        with open(f'{self.staged}/share/applications/{IDENTIFIER}.desktop', encoding='utf-8') as f:
            self.assertIn(f'\nExec={self.staged_prefix}/bin/ordavin\n', f.read())

    def test_the_entry_and_the_metadata_speak_english_with_a_chinese_translation(self):
        english = 'Desktop client of the Ordavin intelligent model aggregation platform'
        chinese = 'Ordavin 智能模型聚合平台 桌面客户端'
        entry_path = f'{self.prefix}/share/applications/{IDENTIFIER}.desktop'
        with open(entry_path, encoding='utf-8') as f:
            entry = f.read()
        self.assertIn('\nName=Ordavin\n', entry)
        self.assertIn(f'\nComment={english}\nComment[zh_CN]={chinese}\n', entry)
        # As the desktop reads them: the default for an English locale, the translation for zh_CN.
        reads = ("import sys, gi\ngi.require_version('GLib', '2.0')\nfrom gi.repository import GLib\n"
                 "k = GLib.KeyFile()\nk.load_from_file(sys.argv[1], GLib.KeyFileFlags.KEEP_TRANSLATIONS)\n"
                 "for locale in ('en_GB', 'zh_CN'): print(k.get_locale_string('Desktop Entry', 'Comment', locale))\n")
        result = subprocess.run(['/usr/bin/python3', '-c', reads, entry_path], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.stdout.splitlines(), [english, chinese], result.stderr)
        with open(f'{self.prefix}/share/metainfo/{IDENTIFIER}.metainfo.xml', encoding='utf-8') as f:
            metainfo = f.read()
        self.assertIn(f'<summary>{english}</summary>\n  <summary xml:lang="zh_CN">{chinese}</summary>', metainfo)
        with open(f'{self.prefix}/share/doc/ordavin/copyright', encoding='utf-8') as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: Ordavin\n'))
        self.assertIn('\nFiles: *\nCopyright: Kestrovan\nLicense: LicenseRef-proprietary\n', copyright_text)

    def test_the_program_has_none_of_the_test_tools_code(self):
        # The harness links the testing library: the names are there to find, so their absence
        # from the program is not a misspelled search.
        test_code = ('ordavin::commands::register_test_commands', 'ordavin::commands::page_channel_stream',
                     'ordavin::commands::hooks_with_test_commands', 'ordavin::host::DirectoryAssets')

        def symbols(path):
            result = subprocess.run(['nm', '-C', path], capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout

        harness = symbols(binary('ORDAVIN_HARNESS'))
        for name in test_code:
            self.assertIn(name, harness)
        for name, path in (('build', binary('ORDAVIN_PROGRAM')), ('install', f'{self.prefix}/bin/ordavin')):
            with self.subTest(name):
                program = symbols(path)
                self.assertIn('ordavin::app::Host::answer_local', program)  # symbols are there to read
                self.assertEqual([n for n in test_code if n in program], [])

    def test_the_installed_program_runs_from_where_it_is(self):
        for name, root in self.installs.items():
            with self.subTest(name):
                program = self.start([f'{root}/bin/ordavin'])
                wid = wait_for_window(self.display, program.pid)[0]
                self.assertIn(f'"{IDENTIFIER}", "{IDENTIFIER}"', xprop(self.display, wid, 'WM_CLASS'))
                send_close_request(self.display, wid)
                self.assertRan(self.wait_exit(program), 0)

    def test_the_extension_loads_from_the_install(self):
        # The harness (never installed) copied beside the installed program finds the extension
        # the same way; the message port exists only when the web process loaded it.
        for name, root in self.installs.items():
            with self.subTest(name):
                harness = f'{root}/bin/ordavin-harness'
                shutil.copy2(binary('ORDAVIN_HARNESS'), harness)
                try:
                    run = self.run_binary([harness, '--url', self.server.url('/blank.html'), '--eval', self.write(
                        'port.js', 'return typeof (window.ipc && window.ipc.postMessage)'), '--timeout', '30'])
                finally:
                    os.remove(harness)
                self.assertRan(run)
                self.assertEqual(run.value, 'function')

    def test_the_desktop_entry_starts_the_installed_program(self):
        # The launched program keeps gio's output streams: they go to a file, not to a pipe that
        # would stay open as long as it runs.
        with open(os.path.join(self._temp, 'launched.log'), 'w+') as log:
            launched = subprocess.run(['gio', 'launch', f'{self.prefix}/share/applications/{IDENTIFIER}.desktop'],
                                      env=self.env(), stdout=log, stderr=log, timeout=60)
            log.seek(0)
            self.assertEqual(launched.returncode, 0, log.read())
        # gio has gone: the program is found by its window class, and then by its window's pid.
        wid = wait_until(lambda: [int(w) for w in xdotool(self.display, 'search', '--onlyvisible', '--classname',
                                                           IDENTIFIER, check=False).split()], 'a launched window')[0]
        pid = int(re.search(r'= (\d+)', xprop(self.display, wid, '_NET_WM_PID')).group(1))
        try:
            self.assertEqual(os.readlink(f'/proc/{pid}/exe'), f'{self.prefix}/bin/ordavin')
        finally:
            send_close_request(self.display, wid)
            wait_until(lambda: not running(pid), 'the launched program to end after the close request')


if __name__ == '__main__':
    unittest.main()
