#!/usr/bin/env python3
"""What floods of permission-asking page calls cost the host, beside the same number of
message-port posts (each of which the host reads, refuses and answers in the page):

  - the answer delay of a command sent right after 80,000 location calls of a page whose origin
    has the location blocked, and right after 80,000 posts;
  - the UI thread's CPU time for 160,000 enumerateDevices calls, and for 160,000 posts (from the
    start of the series until the UI thread is idle again);
  - the UI process's resident memory while a frame of another origin, its location prompt
    waiting, asks 600,000 times more, and after that frame has gone; beside it, 600,000 posts.

  bench/permission_floods.py [BUILD_DIR] [--harness PATH] [--scale FACTOR]

BUILD_DIR defaults to build/default; --harness runs another build's harness (its webext folder
beside it), --scale multiplies the call counts. Runs offline under a private Xvfb, with the
remote page served on 127.0.0.1; the three groups run in a host of their own each. Prints figures;
checks nothing.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from ordavin_e2e import PageServer, Xvfb, harness_args, profile_env  # noqa: E402

PAGES = os.path.join(HERE, 'permissions')


def main_thread_ns(pid):
    with open(f'/proc/{pid}/task/{pid}/schedstat') as f:
        return int(f.read().split()[0])


def rss_kib(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def wait_idle(pid, period=0.25, quiet_ns=5_000_000, timeout=600):
    """Waits until the UI thread has used under quiet_ns in each of two periods in a row."""
    deadline = time.monotonic() + timeout
    last = main_thread_ns(pid)
    quiet = 0
    while quiet < 2 and time.monotonic() < deadline:
        time.sleep(period)
        now = main_thread_ns(pid)
        quiet = quiet + 1 if now - last < quiet_ns else 0
        last = now
    return last


class Series:
    """What the page's start and end signals found: UI-thread CPU, resident memory, time."""

    def __init__(self):
        self.pid = None
        self.marks = {}
        self.lock = threading.Lock()

    def mark(self, name):
        while self.pid is None:
            time.sleep(0.01)
        if name.endswith('-end'):
            cpu = wait_idle(self.pid)
        else:
            cpu = main_thread_ns(self.pid)
        with self.lock:
            self.marks[name] = {'cpu': cpu, 'rss': rss_kib(self.pid), 'time': time.monotonic()}


def run(harness, scale, group):
    counts = {'LOCATIONS': int(80000 * scale), 'DEVICES': int(160000 * scale), 'FLOOD': int(600000 * scale)}
    series = Series()
    server = PageServer(root=PAGES)
    # The flooding frame comes from another origin than the page: localhost, not 127.0.0.1.
    child = f'http://localhost:{server.port}/child.html'

    def signal(request):
        series.mark(request.path.rsplit('/', 1)[1])
        return 200, {'Access-Control-Allow-Origin': '*'}, b''

    for name in ('posts-delay', 'locations-delay', 'posts-cpu', 'devices-cpu', 'memory-posts', 'memory-flood',
                 'memory-after'):
        for edge in ('start', 'end'):
            server.route(f'/signal/{name}-{edge}', signal)
    xvfb = Xvfb()
    try:
        with tempfile.TemporaryDirectory() as temp:
            profile = os.path.join(temp, 'profile')
            answers = os.path.join(profile, 'data', 'ordavin-harness')
            os.makedirs(answers, mode=0o700)
            with open(os.path.join(answers, 'permissions.json'), 'w') as f:
                json.dump({'version': 1, 'origins': {server.origin: {'geolocation': 'block'}}}, f)
            script = os.path.join(temp, 'floods.js')
            with open(script, 'w') as out, open(os.path.join(PAGES, 'floods.js')) as body:
                out.write(f'const SIGNAL = {json.dumps(server.url("/signal/"))};\n')
                out.write(f'const CHILD = {json.dumps(child)};\n')
                out.write(f'const SERIES = {json.dumps(group)};\n')
                for key, value in counts.items():
                    out.write(f'const {key} = {value};\n')
                out.write(body.read())
            argv = [harness, *harness_args(server.url('/flood.html'), script, timeout=1500)]
            program = subprocess.Popen(argv, env=profile_env(profile, xvfb.display), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            series.pid = program.pid
            stdout, stderr = program.communicate(timeout=1600)
    finally:
        xvfb.stop()
        server.stop()
    if program.returncode != 0:
        sys.stderr.write(stderr[-4000:])
        sys.exit(f'harness exited with {program.returncode}: {stdout.strip()[-2000:]}')
    return counts, json.loads(stdout.strip().splitlines()[-1]), series.marks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build', nargs='?', default='build/default')
    parser.add_argument('--harness')
    parser.add_argument('--scale', type=float, default=1.0)
    args = parser.parse_args()
    harness = args.harness or os.path.join(args.build, 'src', 'gtk', 'ordavin-harness')
    counts, page, marks = {}, {}, {}
    for group in ('delay', 'cpu', 'memory'):  # each in a host of its own
        counts, found, found_marks = run(harness, args.scale, group)
        page.update(found)
        marks.update(found_marks)

    def cpu(name):
        return (marks[name + '-end']['cpu'] - marks[name + '-start']['cpu']) / 1e9

    def rss(name, edge):
        return marks[f'{name}-{edge}']['rss'] / 1024

    print(f'command answer, idle: {statistics.median(page["idle"]):.0f} ms')
    print(f'command answer after {counts["LOCATIONS"]} location calls (blocked origin): '
          f'{page["locationsDelay"]:.0f} ms; after as many message-port posts: {page["postsDelay"]:.0f} ms '
          f'(x{page["locationsDelay"] / max(page["postsDelay"], 1):.2f})')
    print(f'UI thread CPU for {counts["DEVICES"]} enumerateDevices calls: {cpu("devices-cpu"):.2f} s; '
          f'for as many posts: {cpu("posts-cpu"):.2f} s (x{cpu("devices-cpu") / max(cpu("posts-cpu"), 1e-3):.2f})')
    start = rss('memory-flood', 'start')
    print(f'resident memory, {counts["FLOOD"]} location calls while a prompt waits: {start:.1f} -> '
          f'{rss("memory-flood", "end"):.1f} MiB ({rss("memory-flood", "end") - start:+.1f}); after the frame '
          f'has gone: {rss("memory-after", "end"):.1f} MiB ({rss("memory-after", "end") - start:+.1f})')
    print(f'resident memory, then {counts["FLOOD"]} message-port posts: {rss("memory-posts", "start"):.1f} -> '
          f'{rss("memory-posts", "end"):.1f} MiB ({rss("memory-posts", "end") - rss("memory-posts", "start"):+.1f})')


if __name__ == '__main__':
    main()
