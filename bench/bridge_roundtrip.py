#!/usr/bin/env python3
"""Round trips of page calls in the real web view, through the harness.

  bench/bridge_roundtrip.py [--harness PATH]

Mean, median and p99 of 2,000 sequential invokes of a granted command (plugin:app|version) from a
local-origin page over the command endpoint and over the fallback transport, beside a raw fetch
to the custom scheme answered at once and a raw message round trip, all in one run. Runs under
xvfb-run when there is no display.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--harness', default=os.path.join(ROOT, 'build/default/src/host/gtk/ordavin-harness'))
    args = ap.parse_args()
    pages = os.path.join(HERE, 'roundtrip')
    cmd = [args.harness, '--url', 'ordavin://localhost/index.html', '--assets', pages,
           '--eval', os.path.join(pages, 'roundtrip.js'), '--timeout', '600']
    if not os.environ.get('DISPLAY') and shutil.which('xvfb-run'):
        cmd = ['xvfb-run', '-a', '-s', '-screen 0 1920x1080x24'] + cmd
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=900)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit(f'harness exited with {run.returncode}: {run.stdout.strip()}')
    results = json.loads(run.stdout.strip().splitlines()[-1])
    first = results['endpoint_invoke']
    print(f"{first['n']} sequential calls each; per-call times are means of batches of {first['batch']} "
          f"({first['samples']} samples), the engine's clock having 1 ms steps")
    print(f"{'round trip':<20}{'mean ms':>10}{'median ms':>12}{'p99 ms':>10}{'max ms':>10}")
    for name in ('endpoint_invoke', 'fallback_invoke', 'raw_scheme_fetch', 'raw_message'):
        r = results[name]
        print(f"{name:<20}{r['mean_ms']:>10.3f}{r['median_ms']:>12.3f}{r['p99_ms']:>10.3f}{r['max_ms']:>10.3f}")


if __name__ == '__main__':
    main()
