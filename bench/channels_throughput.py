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
import os

from page_bench import harness_from_command_line, run_page_script

HERE = os.path.dirname(os.path.abspath(__file__))
WAYS = ('page_channel_fetch', 'endpoint_body', 'response_channel_fetch', 'inline_evaluation')


def main():
    harness = harness_from_command_line(__doc__)
    pages = os.path.join(HERE, 'channels')
    results = run_page_script(harness, pages, os.path.join(pages, 'throughput.js'), timeout=900)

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
