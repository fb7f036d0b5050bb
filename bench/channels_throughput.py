#!/usr/bin/env python3
"""Host-to-page throughput of large results (1, 8 and 64 MiB) in the real web view, in one run.

    python3 bench/channels_throughput.py [BUILD_DIR]

Four ways, timed in the page from the call to the bytes in hand (median of 5 runs, 2 at 64 MiB):
  page_channel_fetch      a page channel message, parked and fetched over the command endpoint
  endpoint_body           the same bytes as the call's own endpoint response (no channel)
  response_channel_fetch  a message-port call whose result goes through a response channel
  inline_evaluation       a message-port call whose result is one evaluated script
Everything runs under a private Xvfb with a fresh profile.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from ordavin_e2e import Xvfb, harness_args, profile_env  # noqa: E402

WAYS = ('page_channel_fetch', 'endpoint_body', 'response_channel_fetch', 'inline_evaluation')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build/default')
    args = parser.parse_args()
    harness = os.path.join(args.build, 'src', 'host', 'gtk', 'ordavin-harness')
    pages = os.path.join(HERE, 'channels')

    xvfb = Xvfb()
    try:
        with tempfile.TemporaryDirectory() as profile:
            argv = [harness, *harness_args('ordavin://localhost/index.html', os.path.join(pages, 'throughput.js'),
                                           assets=pages, timeout=900, test_commands=True)]
            run = subprocess.run(argv, env=profile_env(profile, xvfb.display), capture_output=True, text=True,
                                 timeout=960)
    finally:
        xvfb.stop()
    if run.returncode != 0:
        sys.stderr.write(run.stderr[-4000:])
        sys.exit(f'harness exited with {run.returncode}: {run.stdout.strip()[-2000:]}')
    results = json.loads(run.stdout.strip().splitlines()[-1])

    print('host-to-page delivery of raw results, median ms (MiB/s)')
    print(f"{'way':<24}" + ''.join(f'{str(m) + " MiB":>22}' for m in (1, 8, 64)))
    for way in WAYS:
        cells = []
        for mib in ('1', '8', '64'):
            ms = results[way][mib]['median_ms']
            cells.append(f'{ms:>10.1f} ({mib_s(int(mib), ms):>7.1f})')
        print(f'{way:<24}' + ''.join(f'{c:>22}' for c in cells))


def mib_s(mib, ms):
    return mib / (ms / 1000) if ms > 0 else float('inf')


if __name__ == '__main__':
    main()
