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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))
from ordavin_e2e import Xvfb, harness_args, profile_env  # noqa: E402

HELPERS = os.path.join(HERE, 'page_helpers.js')


def harness_from_command_line(doc):
    """Reads [BUILD_DIR] (described by the benchmark's `doc`); returns the harness built there."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build', nargs='?', default='build/default')
    args = parser.parse_args()
    return os.path.join(args.build, 'src', 'host', 'gtk', 'ordavin-harness')


def run_page_script(harness, pages, script, timeout, transport_script=None):
    """Runs `script` (a path) on `pages` under a private Xvfb with a fresh profile and returns its
    result; stops the program when the harness fails. `timeout` is the harness's, in seconds;
    `transport_script` (a path), if given, runs in the transport's script world of the main frame."""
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
            done = subprocess.run(argv, env=profile_env(profile, xvfb.display), capture_output=True, text=True,
                                  timeout=timeout + 100)
    finally:
        xvfb.stop()
    if done.returncode != 0:
        sys.stderr.write(done.stderr[-4000:])
        sys.exit(f'harness exited with {done.returncode}: {done.stdout.strip()[-2000:]}')
    return json.loads(done.stdout.strip().splitlines()[-1])
