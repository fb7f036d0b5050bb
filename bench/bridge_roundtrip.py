#!/usr/bin/env python3
"""Page calls in the real web view, every path beside the engine's own floor, in one run.

    python3 bench/bridge_roundtrip.py [BUILD_DIR]

Runs in the harness (a private Xvfb, a fresh profile, the local origin with the test commands)
and interleaves, in each of 3 rounds:
  small calls     3,000 sequential calls per series, timed in batches of 100 (the page's clock has
                  1 ms steps), after 100 warm-up calls: the command endpoint, the fallback
                  transport, and the floors: a GET to the endpoint scheme answered at once, a POST
                  with a call's headers and body but not its key (read and refused at once), the
                  same POST to the local origin's scheme (its body never read), the same POST made
                  from the transport's own script world (where the endpoint's requests start;
                  keyed_floor.js), that POST again with its answer read as the keyed half reads
                  one (result header, content type, text), and a raw message round trip
  1,000 at once   the same small call 1,000 times without waiting in between, 5 runs a round
                  (endpoint, fallback, and the floors: the raw GET, the raw POST with a call's
                  headers, from the page's world and from the transport's, and from there with its
                  answer read)
  large results   1, 16 and 64 MiB over the endpoint, a page channel and the fallback's response
                  channel, beside the local origin's scheme answering a file of the same size and
                  a text of that size posted to the endpoint scheme (read, then refused); a 16 MiB
                  JSON string echoed, beside the two raw transfers it makes
It prints the figures, each target of the page calls as a ratio to its floor, the ratios to the
floors (of the small calls' middle means), what each series cost the UI process and the web
process in CPU time per call (read off the scheduler while the run goes on; for the calls made at
once also the web process's main thread, and how much of the time it was busy), and the load
average before and after.
"""
import os
import shutil
import tempfile

from page_bench import harness_from_command_line, run_page_script

HERE = os.path.dirname(os.path.abspath(__file__))
MiB = 1024 * 1024
SIZES = ('1', '16', '64')
SMALL = ('endpoint', 'fallback', 'raw_get', 'raw_post', 'raw_post_local', 'raw_post_keyed', 'raw_post_keyed_read',
         'raw_message')
LARGE = ('raw_answer', 'raw_upload', 'endpoint_bytes', 'channel_fetch', 'fallback_channel', 'json_echo')


def main():
    harness = harness_from_command_line(__doc__)

    with tempfile.TemporaryDirectory() as pages:
        for name in os.listdir(os.path.join(HERE, 'roundtrip')):
            shutil.copy(os.path.join(HERE, 'roundtrip', name), pages)
        with open(os.path.join(pages, 'floor.txt'), 'w') as f:
            f.write('ok')
        for mib in SIZES:
            with open(os.path.join(pages, f'blob-{mib}.bin'), 'wb') as f:
                f.write(bytes(range(256)) * (int(mib) * MiB // 256))
        load_before = os.getloadavg()
        cpu = []
        r = run_page_script(harness, pages, os.path.join(pages, 'roundtrip.js'), timeout=1500,
                            transport_script=os.path.join(pages, 'keyed_floor.js'), cpu=cpu)
        load_after = os.getloadavg()
        sampler = cpu[0]

    def cpu_us(group, name, calls):
        cells = []
        for process in ('ui', 'web'):
            ns = sampler.cost(r['spans'][group][name], process)
            cells.append(f'{ns / 1000 / calls:.0f}' if ns is not None else '-')
        return cells

    print(f"load average (1, 5, 15 min): before {' '.join(f'{x:.2f}' for x in load_before)}, "
          f"after {' '.join(f'{x:.2f}' for x in load_after)}")
    print(f"\nsmall calls: {r['rounds']} rounds x {r['calls']} sequential calls, per-call means of batches of "
          f"{r['batch']}")
    print(f"{'series':<20}{'mean us (10-90 %)':>19}{'median us':>11}{'p99 us':>10}{'CPU us/call: UI':>17}{'web':>6}")
    for name in SMALL:
        s = r['small'][name]
        ui, web = cpu_us('small', name, r['calls'] * r['rounds'])
        print(f"{name:<20}{s['trimmed_mean_ms'] * 1000:>19.0f}{s['median_ms'] * 1000:>11.0f}{s['p99_ms'] * 1000:>10.0f}"
              f"{ui:>17}{web:>6}")
    med = {name: r['small'][name]['trimmed_mean_ms'] for name in SMALL}
    print('ratios: ' + ', '.join(f'{a}/{b} {med[a] / med[b]:.2f}' for a, b in (
        ('endpoint', 'raw_post_local'), ('endpoint', 'raw_post'), ('endpoint', 'raw_post_keyed'),
        ('raw_post_keyed', 'raw_post'), ('endpoint', 'raw_get'),
        ('fallback', 'raw_message'), ('fallback', 'endpoint'))))

    runs = r['rounds'] * r['at_once_runs']
    print(f"\n{r['at_once']} calls at once, median of {runs} runs ({r['at_once_runs']} in each round)")
    # A web process's main thread busy nearly all the while bounds the series: it runs the scripts
    # and every request's and answer's engine work, one after another.
    print(f"{'series':<20}{'ms':>8}{'CPU us/call: UI':>17}{'web':>6}{'web main thread':>17}{'busy':>6}")
    for name, ms in r['at_once_ms'].items():
        ui, web = cpu_us('at_once', name, r['at_once'] * runs)
        spans = r['spans']['at_once'][name]
        main_ns = sampler.cost(spans, 'web main')
        wall_ms = sum(end - start for start, end in spans)
        main_us = f'{main_ns / 1000 / (r["at_once"] * runs):.0f}' if main_ns is not None else '-'
        busy = f'{main_ns / 1e6 / wall_ms * 100:.0f} %' if main_ns is not None and wall_ms > 0 else '-'
        print(f'{name:<20}{ms:>8.0f}{ui:>17}{web:>6}{main_us:>17}{busy:>6}')

    print('\nlarge results, median ms (MiB/s, % of the raw answer)')
    print(f"{'way':<18}" + ''.join(f'{m + " MiB":>26}' for m in SIZES))
    raw = r['large']['raw_answer']
    for way in LARGE:
        cells = []
        for mib in SIZES:
            cell = r['large'].get(way, {}).get(mib)
            if cell is None:
                cells.append('')
                continue
            ms = cell['median_ms']
            rate = int(mib) / (ms / 1000) if ms > 0 else float('inf')
            share = raw[mib]['median_ms'] / ms * 100 if ms > 0 else float('inf')
            cells.append(f'{ms:.0f} ({rate:.0f}, {share:.0f} %)')
        print(f'{way:<18}' + ''.join(f'{c:>26}' for c in cells))
    # A JSON echo moves its text both ways: its floor is the two raw transfers of that size.
    up, down, echo = (r['large'][way]['16']['median_ms'] for way in ('raw_upload', 'raw_answer', 'json_echo'))
    print(f'json_echo at 16 MiB: {echo:.0f} ms against {up + down:.0f} ms for the raw upload and answer '
          f'({(up + down) / echo * 100:.0f} % of the floor\'s rate)')

    # Each target as a ratio to its floor, all from this run.
    at_once = r['at_once_ms']
    channel = r['large']['fallback_channel']
    targets = [
        ('small endpoint call / raw POST from the transport world', med['endpoint'] / med['raw_post_keyed'], 1.15),
        ('small endpoint call / that POST, its answer read', med['endpoint'] / med['raw_post_keyed_read'], None),
        ('1,000 endpoint calls at once / 1,000 raw GETs at once', at_once['endpoint'] / at_once['raw_get'], 1.2),
        ('1,000 endpoint calls at once / 1,000 raw POSTs at once', at_once['endpoint'] / at_once['raw_post'], None),
        ('1,000 endpoint calls at once / 1,000 raw POSTs at once, transport world',
         at_once['endpoint'] / at_once['raw_post_keyed'], None),
        ('  its floor: 1,000 transport-world POSTs, answers read / 1,000 raw GETs',
         at_once['raw_post_keyed_read'] / at_once['raw_get'], None),
        ('1,000 endpoint calls at once / that floor', at_once['endpoint'] / at_once['raw_post_keyed_read'], None),
        *((f'{mib} MiB over the response channel / raw answer', channel[mib]['median_ms'] / raw[mib]['median_ms'], 2.0)
          for mib in SIZES),
        ('small fallback call / raw message', med['fallback'] / med['raw_message'], 1.10),
    ]
    print('\ntargets (ratio, target)')
    for what, ratio, target in targets:
        verdict = '' if target is None else f'{target:.2f}  ' + ('met' if ratio <= target else 'not met')
        print(f'  {what:<72}{ratio:6.2f}   {verdict}')


if __name__ == '__main__':
    main()
