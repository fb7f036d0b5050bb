#!/usr/bin/env python3
"""Start-up time and resident memory of the host on this machine, printed as figures.

    python3 bench/startup_memory.py [BUILD_DIR] [--runs N]

Start-up: from just before the process starts to the moment the first load of the main frame
has finished (the harness evaluates its script in that moment and the script reports the clock),
for a page served from 127.0.0.1. Also: the program itself, from start to its window being mapped.
Memory: resident (VmRSS) and proportional (Pss, shared pages split among their users) memory of the
host process and of each WebKit helper process (web, network) while a page is shown. Everything runs under a private Xvfb with a fresh profile.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e'))
from ordavin_e2e import (PageServer, Xvfb, children, harness_args, process_name, profile_env, pss_kib,  # noqa: E402
                         rss_kib, wait_for_window)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build/default')
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    gtk = os.path.join(args.build, 'src', 'gtk')
    harness, program = os.path.join(gtk, 'ordavin-harness'), os.path.join(gtk, 'ordavin')

    xvfb, server = Xvfb(), PageServer()
    try:
        with tempfile.TemporaryDirectory() as temp:
            script = os.path.join(temp, 'now.js')
            with open(script, 'w') as f:
                f.write('return Date.now();')
            cold, warm = [], []
            for run in range(args.runs):
                profile = os.path.join(temp, f'profile{run}')
                os.makedirs(profile)
                for samples in (cold, warm):  # a fresh profile, then the same one again
                    started = time.time()
                    out = subprocess.run([harness, *harness_args(server.url('/blank.html'), script)],
                                         env=profile_env(profile, xvfb.display), capture_output=True, text=True,
                                         timeout=60)
                    samples.append(int(out.stdout.strip()) - started * 1000)

            sleeper = os.path.join(temp, 'sleep.js')
            with open(sleeper, 'w') as f:
                f.write('await new Promise((r) => setTimeout(r, 4000)); return 1;')
            profile = os.path.join(temp, 'memory')
            os.makedirs(profile)
            process = subprocess.Popen([harness, *harness_args(server.url('/blank.html'), sleeper)],
                                       env=profile_env(profile, xvfb.display), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(3)
            memory = [('ordavin-harness', rss_kib(process.pid), pss_kib(process.pid))]
            memory += [(process_name(pid), rss_kib(pid), pss_kib(pid)) for pid in children(process.pid)]
            process.wait(30)

            program_profile = os.path.join(temp, 'program')
            os.makedirs(program_profile)
            started = time.time()
            process = subprocess.Popen([program], env=profile_env(program_profile, xvfb.display),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_window(xvfb.display, process.pid)
            mapped = (time.time() - started) * 1000
            time.sleep(3)
            program_memory = [('ordavin', rss_kib(process.pid), pss_kib(process.pid))]
            program_memory += [(process_name(pid), rss_kib(pid), pss_kib(pid)) for pid in children(process.pid)]
            process.terminate()
            process.wait(30)
    finally:
        server.stop()
        xvfb.stop()

    def line(name, samples):
        print(f'{name:<48} median {statistics.median(samples):7.0f} ms   min {min(samples):7.0f}   '
              f'max {max(samples):7.0f}   ({len(samples)} runs)')
    line('start -> first load finished, new profile', cold)
    line('start -> first load finished, existing profile', warm)
    print(f'{"program start -> window mapped":<48} {mapped:7.0f} ms')
    for title, rows in (('harness showing a page', memory), ('program on its start URL (offline)', program_memory)):
        print(f'memory, {title}:')
        print(f'  {"process":<24} {"RSS":>11} {"PSS":>11}')
        for name, rss, pss in rows:
            print(f'  {name:<24} {rss / 1024:7.1f} MiB {pss / 1024:7.1f} MiB')
        print(f'  {"total":<24} {sum(r[1] for r in rows) / 1024:7.1f} MiB {sum(r[2] for r in rows) / 1024:7.1f} MiB')


if __name__ == '__main__':
    main()
