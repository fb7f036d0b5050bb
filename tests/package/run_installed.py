#!/usr/bin/python3
"""Runs an installed Ordavin against a stand-in for its start URL and reports what the page saw.

  unshare --mount --net --fork -- /usr/bin/python3 run_installed.py --program /usr/bin/ordavin
      --start-url https://chat.ordavin.example/ --identifier com.kestrovan.ordavinchat

Meant to run as root in private mount and network namespaces (scripts/test-package starts it so):
the loopback interface comes up, /etc/hosts sends the start URL's host to 127.0.0.1, and for an
https start URL a certificate authority made for this run replaces the system's trusted ones, so
the program's unchanged start URL reaches a page served here, and nothing else. The page calls a
host command over the message port (its policy blocks the command endpoint), which only works
when the program found its web-process extension; a remote page's call is refused, and the
refusal is what comes back. Then the window is closed like a user does, and the program must end
with status 0. Prints one JSON line; exits 1 on any failure.
"""
import argparse
import fcntl
import http.server
import ipaddress
import json
import os
import re
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from ordavin_e2e import Xvfb, profile_env, send_close_request, wait_for_window, xprop  # noqa: E402

SYSTEM_TRUST = '/etc/ssl/certs/ca-certificates.crt'

PAGE = b'''<!doctype html>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">
<title>start page stand-in</title>
<script>
  const blocked = [];
  document.addEventListener('securitypolicyviolation', (event) => blocked.push(event.blockedURI));
  window.addEventListener('load', async () => {
    const bridge = window.__ORDAVIN_BRIDGE__;
    const report = { bridge: typeof bridge, messagePort: typeof (window.ipc && window.ipc.postMessage) };
    try { report.first = await bridge.invoke('plugin:app|version'); } catch (e) { report.firstError = e; }
    try { report.second = await bridge.invoke('plugin:app|version'); } catch (e) { report.secondError = e; }
    report.blocked = blocked;
    fetch('/report', { method: 'POST', body: JSON.stringify(report) });
  });
</script>
'''


def loopback_up():
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack('16sH22x', b'lo', 0)
        flags = struct.unpack('16sH22x', fcntl.ioctl(s, siocgifflags, request))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack('16sH22x', b'lo', flags | iff_up))


def run(argv, **kwargs):
    subprocess.run(argv, check=True, capture_output=True, **kwargs)


def make_certificates(folder, host):
    """A certificate authority and, signed by it, a server certificate for `host`."""
    def path(name):
        return os.path.join(folder, name)
    try:
        ipaddress.ip_address(host)
        alt_name = f'IP:{host}'
    except ValueError:
        alt_name = f'DNS:{host}'
    run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Ordavin check CA',
         '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign',
         '-keyout', path('ca.key'), '-out', path('ca.pem')])
    run(['openssl', 'req', '-newkey', 'rsa:2048', '-nodes', '-subj', f'/CN={host}',
         '-keyout', path('server.key'), '-out', path('server.csr')])
    with open(path('server.ext'), 'w', encoding='utf-8') as f:
        f.write(f'subjectAltName={alt_name}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n')
    run(['openssl', 'x509', '-req', '-days', '2', '-in', path('server.csr'), '-CA', path('ca.pem'),
         '-CAkey', path('ca.key'), '-CAcreateserial', '-extfile', path('server.ext'), '-out', path('server.pem')])
    return path('ca.pem'), path('server.pem'), path('server.key')


def bind_over(source, target):
    run(['mount', '--bind', source, target])


class StandIn:
    """Serves the page at every path and takes its report."""

    def __init__(self, port, tls):
        self.report = None
        self.arrived = threading.Event()
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, body, kind):
                self.send_response(200)
                self.send_header('Content-Type', kind)
                self.send_header('Content-Length', str(len(body)))
                self.send_header('Cache-Control', 'no-store')
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                outer.requests.append(('GET', self.path))
                self.answer(PAGE, 'text/html; charset=utf-8')

            def do_POST(self):
                outer.requests.append(('POST', self.path))
                body = self.rfile.read(int(self.headers.get('Content-Length') or 0))
                if self.path == '/report' and outer.report is None:
                    outer.report = json.loads(body)
                    outer.arrived.set()
                self.answer(b'', 'text/plain')

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.httpd = Server(('127.0.0.1', port), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--start-url', required=True)
    parser.add_argument('--identifier', required=True)
    parser.add_argument('--timeout', type=float, default=120)
    args = parser.parse_args()

    url = urllib.parse.urlsplit(args.start_url)
    if url.scheme not in ('http', 'https') or not url.hostname:
        sys.exit(f'run_installed: cannot stand in for the start URL {args.start_url}')
    tls = url.scheme == 'https'
    port = url.port or (443 if tls else 80)
    work = tempfile.mkdtemp(prefix='ordavin-installed-')

    loopback_up()
    hosts = os.path.join(work, 'hosts')
    with open(hosts, 'w', encoding='utf-8') as f:
        f.write(f'127.0.0.1 localhost {url.hostname}\n')
    bind_over(hosts, '/etc/hosts')
    certificates = None
    if tls:
        ca, cert, key = make_certificates(work, url.hostname)
        bind_over(ca, os.path.realpath(SYSTEM_TRUST))
        certificates = (cert, key)
    stand_in = StandIn(port, certificates)

    xvfb = Xvfb()
    profile = os.path.join(work, 'profile')
    os.makedirs(profile)
    env = profile_env(profile, xvfb.display)
    env['G_MESSAGES_DEBUG'] = 'ordavin'
    started = time.monotonic()
    program = subprocess.Popen([args.program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    outcome = {'program': args.program}
    try:
        wid = wait_for_window(xvfb.display, program.pid, timeout=args.timeout)[0]
        outcome['wmClass'] = xprop(xvfb.display, wid, 'WM_CLASS').split('=', 1)[-1].strip()
        icons = xprop(xvfb.display, wid, '-len', '1000000', '_NET_WM_ICON')
        outcome['iconSizes'] = sorted({int(size) for size in re.findall(r'Icon \((\d+) x \d+\)', icons)})
        if not stand_in.arrived.wait(args.timeout):
            raise AssertionError(f'the page sent no report within {args.timeout} s; requests: {stand_in.requests}')
        outcome['secondsToReport'] = round(time.monotonic() - started, 2)
        outcome['report'] = stand_in.report
        send_close_request(xvfb.display, wid)
        program.wait(60)
        outcome['status'] = program.returncode
    except Exception as e:  # reported below with the program's output
        outcome['failure'] = str(e)
    finally:
        if program.poll() is None:
            program.kill()
        _, stderr = program.communicate()
        xvfb.stop()
        stand_in.httpd.shutdown()

    # A remote page's calls are refused, the second one too: it went over the message port
    # (through the extension) once the endpoint, blocked by the page's policy, had failed.
    refusal = 'Command plugin:app|version not allowed by ACL'
    report = outcome.get('report') or {}
    checks = {
        'window class': (outcome.get('wmClass'), f'"{args.identifier}", "{args.identifier}"'),
        'bridge global': (report.get('bridge'), 'object'),
        'message port': (report.get('messagePort'), 'function'),
        'first call': (report.get('firstError'), refusal),
        'second call': (report.get('secondError'), refusal),
        'blocked endpoint': ([u.split(':')[0] for u in report.get('blocked', [])], ['ipc']),
        'window icon sizes': (outcome.get('iconSizes'), [16, 24, 32, 48, 64, 128, 256]),
        'exit status': (outcome.get('status'), 0),
    }
    problems = [f'{name}: {got!r}, expected {want!r}' for name, (got, want) in checks.items() if got != want]
    print(json.dumps(outcome, ensure_ascii=False))
    if 'failure' in outcome or problems:
        print('run_installed: ' + '; '.join(problems + [outcome.get('failure', '')]), file=sys.stderr)
        print(stderr[-4000:], file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
