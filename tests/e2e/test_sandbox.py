"""The web process runs in WebKit's sandbox: namespaces of its own, a file system without the
user's home folder or the session bus's socket. Where the sandbox cannot start (no user
namespaces for bubblewrap, bubblewrap or its bus proxy missing), the host says so once, on stderr
and in its log, and still shows the page, unsandboxed.

What a web process sees is read from the host side, through /proc/<pid>/root and /proc/<pid>/ns.
The conditions the sandbox cannot start in are made for one run each, in namespaces of the run's
own (unshare): the system itself stays as it is."""
import os
import subprocess
import threading
import unittest

from ordavin_e2e import E2ETestCase, binary, children, harness_args, process_name

BWRAP = '/usr/bin/bwrap'
BUS_PROXY = '/usr/bin/xdg-dbus-proxy'
FALLBACK = 'ordavin: the web content runs without its sandbox: '


def namespace(pid, kind):
    return os.readlink(f'/proc/{pid}/ns/{kind}')


def sees(pid, path):
    """Whether the process `pid` sees `path` in its own file system."""
    return os.path.lexists(f'/proc/{pid}/root{path}')


def can_run(argv):
    try:
        return subprocess.run(argv, capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


class Sandbox(E2ETestCase):
    def test_the_web_process_has_namespaces_and_a_file_system_of_its_own(self):
        self.assertTrue(os.access(BWRAP, os.X_OK) and os.access(BUS_PROXY, os.X_OK),
                        'bubblewrap or xdg-dbus-proxy is missing: run scripts/setup-deps')
        if not can_run([BWRAP, '--ro-bind', '/', '/', '--unshare-pid', '--unshare-net', 'true']):
            self.skipTest('bubblewrap cannot make namespaces on this machine')

        env = self.env()
        secret = os.path.join(env['HOME'], 'notes.txt')
        with open(secret, 'w') as f:
            f.write('for the user alone')
        bus_socket = os.path.join(env['XDG_RUNTIME_DIR'], 'bus')
        address = self.start_session_bus(env, listen=f'unix:path={bus_socket}')
        self.assertTrue(os.path.exists(bus_socket), address)

        # The page holds at a request of its own until the test has looked at its process.
        arrived, release = threading.Event(), threading.Event()

        def hold(request):
            arrived.set()
            release.wait(60)
            return 200, {'Content-Type': 'text/plain'}, b'released'
        self.server.route('/hold', hold)
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, b'<title>page</title>'))
        eval_file = self.write('eval.js', "return (await fetch('/hold')).text();")
        host = self.start([binary('ORDAVIN_HARNESS'), *harness_args(self.server.url('/page.html'), eval_file)],
                          env=env)
        try:
            self.assertTrue(arrived.wait(60), 'the page never asked for /hold')
            web = [pid for pid in children(host.pid) if process_name(pid).startswith('WebKitWebProces')]
            self.assertTrue(web, 'no web process')
            # The host side sees what the test made, so not seeing it means something.
            self.assertTrue(sees(host.pid, secret) and sees(host.pid, bus_socket))
            for pid in web:
                for kind in ('mnt', 'pid'):
                    self.assertNotEqual(namespace(pid, kind), namespace(host.pid, kind), f'{kind} namespace')
                self.assertFalse(sees(pid, secret), 'the web process sees a file in the home folder')
                self.assertFalse(sees(pid, bus_socket), "the web process sees the session bus's socket")
        finally:
            release.set()
        run = self.wait_exit(host, timeout=60)
        self.assertRan(run)
        self.assertEqual(run.value, 'released')
        self.assertNotIn(FALLBACK, run.stderr)

    def test_without_a_sandbox_the_page_still_loads_and_the_host_says_why_once(self):
        if not can_run(['unshare', '-U', '-r', 'true']):
            self.skipTest('this machine cannot make the user namespaces the test makes its conditions in')
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'}, b'<title>shown</title>'))
        eval_file = self.write('eval.js', 'return document.title')
        hide = 'mount --bind /dev/null "$0" && exec "$@"'  # in a mount namespace of the run's own
        cases = [
            # As root bubblewrap needs no user namespace; as a user it does. Here the user is
            # 1000 in a user namespace that may make no further ones.
            ('no user namespaces', ['unshare', '-U', '--map-user=1000', '--map-group=1000', '--keep-caps', 'sh', '-c',
                                    'echo 0 > /proc/sys/user/max_user_namespaces && '
                                    'exec setpriv --inh-caps=-all --ambient-caps=-all "$@"', 'sh'],
             'bubblewrap cannot make a sandbox here (bwrap: '),
            ('bubblewrap missing', ['unshare', '-U', '-r', '-m', 'sh', '-c', hide, BWRAP],
             f'{BWRAP} is missing'),
            ('bus proxy missing', ['unshare', '-U', '-r', '-m', 'sh', '-c', hide, BUS_PROXY],
             f'{BUS_PROXY} is missing'),
        ]
        for name, wrapper, reason in cases:
            with self.subTest(name):
                env = self.env()
                env['G_MESSAGES_DEBUG'] = 'ordavin'
                run = self.run_binary([*wrapper, binary('ORDAVIN_HARNESS'),
                                       *harness_args(self.server.url('/page.html'), eval_file, timeout=self.timeout)],
                                      env=env)
                self.assertRan(run)
                self.assertEqual(run.value, 'shown')
                said = [line for line in run.stderr.splitlines() if line.startswith(FALLBACK)]
                self.assertEqual(len(said), 1, run.stderr)
                self.assertIn(reason, said[0])
                logged = [line for line in run.stderr.splitlines()
                          if 'WARN ordavin::host::sandbox: the web content runs without its sandbox' in line]
                self.assertEqual(len(logged), 1, run.stderr)
                self.assertIn('ordavin-INFO', logged[0])  # GLib's log, under the host's domain


if __name__ == '__main__':
    unittest.main()
