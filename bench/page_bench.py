"""What the page benchmarks share: their command line and one run of a page script in the harness.

A page script is the body of an async function that the harness evaluates in the main frame of
index.html of a folder served as the local origin, with the test commands; page_helpers.js is put
before it. What it returns comes back as JSON.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from ordavin_e2e import Xvfb, harness_args, profile_env  # noqa: E402

HELPERS = os.path.join(HERE, 'page_helpers.js')


def harness_from_command_line(doc):
    """Reads [BUILD_DIR] (described by the benchmark's `doc`); returns the harness built there."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build', nargs='?', default='build/default')
    args = parser.parse_args()
    return os.path.join(args.build, 'src', 'gtk', 'ordavin-harness')


class CpuSampler:
    """Samples, every 10 ms, the CPU time that a program and its web processes have used
    (the scheduler's own figures, in /proc/PID/task/*/schedstat), so that a page script that says
    when each of its series ran (wall-clock milliseconds since the epoch) can be told what each
    series cost each process per call, beside what it took. 'web main' is the main thread of the
    web processes alone (where their pages' scripts run)."""

    def __init__(self, pid, period=0.01):
        self.pid = pid
        self.period = period
        self.samples = []  # (seconds since the epoch, {'ui': ns, 'web': ns})
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    @staticmethod
    def _thread_ns(pid, tid):
        try:
            with open(f'/proc/{pid}/task/{tid}/schedstat') as f:
                return int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            return 0

    @staticmethod
    def _process_ns(pid):
        total = 0
        try:
            for task in os.listdir(f'/proc/{pid}/task'):
                with open(f'/proc/{pid}/task/{task}/schedstat') as f:
                    total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
        return total

    def _web_processes(self):
        children = {}
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/stat') as f:
                    stat = f.read()
            except (FileNotFoundError, ProcessLookupError):
                continue
            name = stat[stat.index('(') + 1:stat.rindex(')')]
            parent = int(stat[stat.rindex(')') + 2:].split()[1])
            children.setdefault(parent, []).append((int(entry), name))
        found, stack = [], [self.pid]
        while stack:
            for child, name in children.get(stack.pop(), []):
                stack.append(child)
                if name.startswith('WebKitWebProces'):
                    found.append(child)
        return found

    def _run(self):
        web = []
        while not self._stop.is_set():
            if not web:
                web = self._web_processes()
            self.samples.append((time.time(), {'ui': self._process_ns(self.pid),
                                               'web': sum(self._process_ns(p) for p in web),
                                               'web main': sum(self._thread_ns(p, p) for p in web)}))
            self._stop.wait(self.period)

    def stop(self):
        self._stop.set()
        self._thread.join()

    def _at(self, when, process):
        """The process's CPU nanoseconds at `when` (seconds), read between the samples around it."""
        samples = self.samples
        for (t0, a), (t1, b) in zip(samples, samples[1:]):
            if t0 <= when <= t1:
                share = (when - t0) / (t1 - t0) if t1 > t0 else 0
                return a[process] + (b[process] - a[process]) * share
        return None

    def cost(self, spans, process):
        """CPU nanoseconds the process used within `spans` ([start_ms, end_ms] wall-clock pairs)."""
        total = 0
        for start, end in spans:
            a, b = self._at(start / 1000, process), self._at(end / 1000, process)
            if a is None or b is None:
                return None
            total += b - a
        return total


def run_page_script(harness, pages, script, timeout, transport_script=None, cpu=None):
    """Runs `script` (a path) on `pages` under a private Xvfb with a fresh profile and returns its
    result; stops the program when the harness fails. `timeout` is the harness's, in seconds;
    `transport_script` (a path), if given, runs in the transport's script world of the main frame.
    `cpu`, if given, is a list that gets the run's CpuSampler."""
    xvfb = Xvfb()
    try:
        with tempfile.TemporaryDirectory() as temp:
            script_with_helpers = os.path.join(temp, os.path.basename(script))
            with open(script_with_helpers, 'w', encoding='utf-8') as out:
                for part in (HELPERS, script):
                    with open(part, encoding='utf-8') as f:
                        out.write(f.read() + '\n')
            profile = os.path.join(temp, 'profile')
            os.mkdir(profile)
            argv = [harness, *harness_args('ordavin://localhost/index.html', script_with_helpers,
                                           assets=pages, timeout=timeout, test_commands=True)]
            if transport_script:
                argv += ['--transport-script', transport_script]
            program = subprocess.Popen(argv, env=profile_env(profile, xvfb.display), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            sampler = CpuSampler(program.pid) if cpu is not None else None
            try:
                stdout, stderr = program.communicate(timeout=timeout + 100)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
                if sampler:
                    sampler.stop()
                    cpu.append(sampler)
    finally:
        xvfb.stop()
    if program.returncode != 0:
        sys.stderr.write(stderr[-4000:])
        sys.exit(f'harness exited with {program.returncode}: {stdout.strip()[-2000:]}')
    return json.loads(stdout.strip().splitlines()[-1])
