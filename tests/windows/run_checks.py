#!/usr/bin/python3
"""Checks of the cross-built Windows executable (run by scripts/test-windows).

  run_checks.py --source DIR --build DIR

1. The executable read back with pefile: header fields, resource types, ids and languages, the
   version block, the icon group and its images, the side-by-side manifest.
2. Under wine in Xvfb: without a WebView2 runtime the program shows the runtime-missing dialog
   (a screenshot is taken and its path logged), Return closes it, the exit status is 101 and
   standard error ends with the Failed-to-setup line; with a runtime reported by a stand-in
   loader, or registered in the wine prefix's registry as an installer registers it, it fails
   with status 101 and says why, without a dialog; the platform checks of win_checks.exe
   (threads, random bytes, the shell hand-off with the quoting table, the main window at 100 %
   and 150 %, on a screen it fits and on screens it does not).

Needs Debian's python3-pefile, so it runs under /usr/bin/python3. Prints "ok - ..." or
"not ok - ..." per check and closes with "N passed, N failed".
"""
import argparse
import contextlib
import os
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pefile

PASSED = 0
FAILED = 0


def check(ok, name, detail=''):
    global PASSED, FAILED
    if ok:
        PASSED += 1
        print(f'ok - {name}', flush=True)
    else:
        FAILED += 1
        print(f'not ok - {name}' + (f': {detail}' if detail else ''), flush=True)
    return ok


def note(text):
    print(f'# {text}', flush=True)


# --- the executable, read back -------------------------------------------------------------------

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033
ICON_SIZES = [16, 32, 48, 64, 128, 256]
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'
SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'shell32.dll', 'ole32.dll', 'comctl32.dll',
               'bcrypt.dll', 'msvcrt.dll', 'advapi32.dll', 'shlwapi.dll', 'oleaut32.dll'}


def resources(pe):
    """{(type, id, language): bytes} of every resource."""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in rtype.directory.entries:
            for lang in entry.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                found[(rtype.id, entry.id, lang.id)] = data
    return found


def parse_version_block(data):
    """(fixed-part fields, [(table key, [(name, value), ...])], translation words) of VS_VERSIONINFO,
    read node by node so that the order of the strings is what the file holds."""
    def node(offset):
        length, value_length, kind = struct.unpack_from('<HHH', data, offset)
        end = data.index(b'\x00\x00', offset + 6)
        while (end - offset) % 2:
            end = data.index(b'\x00\x00', end + 1)
        key = data[offset + 6:end].decode('utf-16-le')
        value_at = (end + 2 + 3) & ~3
        return length, value_length, kind, key, value_at

    length, value_length, _, key, value_at = node(0)
    assert key == 'VS_VERSION_INFO', key
    fixed = struct.unpack_from('<13I', data, value_at)
    names = ['signature', 'struct_version', 'file_ms', 'file_ls', 'product_ms', 'product_ls', 'flags_mask',
             'flags', 'os', 'type', 'subtype', 'date_ms', 'date_ls']
    fields = dict(zip(names, fixed))
    tables, translation = [], None
    child = (value_at + value_length + 3) & ~3
    while child < length:
        c_length, _, _, c_key, c_value = node(child)
        if c_key == 'StringFileInfo':
            t = c_value
            while t < child + c_length:
                t_length, _, _, t_key, t_value = node(t)
                strings = []
                s = t_value
                while s < t + t_length:
                    s_length, s_value_length, _, s_key, s_value = node(s)
                    raw = data[s_value:s_value + s_value_length * 2].decode('utf-16-le')
                    strings.append((s_key, raw))
                    s = (s + s_length + 3) & ~3
                tables.append((t_key, strings))
                t = (t + t_length + 3) & ~3
        elif c_key == 'VarFileInfo':
            v_length, v_value_length, _, v_key, v_value = node(c_value)
            if v_key == 'Translation':
                translation = struct.unpack_from(f'<{v_value_length // 2}H', data, v_value)
        child = (child + c_length + 3) & ~3
    return length, fields, tables, translation


def png_header(data):
    width, height, depth, colour = struct.unpack('>IIBB', data[16:26])
    return width, height, depth, colour


def check_executable(exe, manifest_path, icon_dir, version, tools_dir):
    sys.path.insert(0, tools_dir)
    import png_rgba  # the build's own PNG reader

    pe = pefile.PE(exe)
    oh = pe.OPTIONAL_HEADER
    note(f'machine 0x{pe.FILE_HEADER.Machine:04X}, optional header magic 0x{oh.Magic:03X}')
    check(pe.FILE_HEADER.Machine == 0x8664 and oh.Magic == 0x20B, 'a 64-bit x86-64 image (PE32+)')
    note(f'subsystem {oh.Subsystem} version {oh.MajorSubsystemVersion}.{oh.MinorSubsystemVersion}, '
         f'OS version {oh.MajorOperatingSystemVersion}.{oh.MinorOperatingSystemVersion}')
    check(oh.Subsystem == 2 and (oh.MajorSubsystemVersion, oh.MinorSubsystemVersion) == (6, 0),
          'Windows GUI subsystem 6.0')
    check((oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion) == (6, 0), 'minimum OS version 6.0')
    note(f'stack reserve 0x{oh.SizeOfStackReserve:X}, commit 0x{oh.SizeOfStackCommit:X}')
    check(oh.SizeOfStackReserve == 0x100000 and oh.SizeOfStackCommit == 0x1000,
          'main thread stack: 1 MiB reserved, 4 KiB committed')
    flags = oh.DllCharacteristics
    note(f'DllCharacteristics 0x{flags:04X}')
    for bit, name in [(0x0040, 'dynamic base'), (0x0020, 'high-entropy addresses'), (0x0100, 'NX compatible'),
                      (0x8000, 'terminal-server aware')]:
        check(flags & bit, f'DllCharacteristics: {name}')
    relocs = oh.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_BASERELOC']]
    check(not pe.FILE_HEADER.Characteristics & 0x0001 and relocs.Size > 0,
          'relocations kept, so the image can really move')
    security = oh.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY['IMAGE_DIRECTORY_ENTRY_SECURITY']]
    check(security.Size == 0, 'no digital signature')
    dlls = sorted(entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT)
    note('imports ' + ', '.join(dlls))
    check(set(dlls) <= SYSTEM_DLLS, 'only system DLLs are imported (runtime linked statically)',
          ', '.join(sorted(set(dlls) - SYSTEM_DLLS)))

    found = resources(pe)
    expected_keys = ({(RT_ICON, i, LANG_EN_US) for i in range(1, 7)}
                     | {(RT_GROUP_ICON, 32512, LANG_EN_US), (RT_VERSION, 1, LANG_EN_US),
                        (RT_MANIFEST, 1, LANG_EN_US)})
    note('resources ' + ', '.join(f'{t}/{i}/{lang}:{len(d)}B' for (t, i, lang), d in sorted(found.items())))
    check(set(found) == expected_keys, 'resources: icons 1-6, icon group 32512, version 1, manifest 1, all 1033',
          str(sorted(set(found) ^ expected_keys)))

    # Version block.
    block = found.get((RT_VERSION, 1, LANG_EN_US), b'')
    if check(len(block) > 0, 'a version block exists'):
        length, fixed, tables, translation = parse_version_block(block)
        note(f'version block {length} bytes; fixed part ' +
             ', '.join(f'{k}=0x{v:X}' for k, v in fixed.items()))
        major, minor, patch = (int(x) for x in version.split('.'))
        check(length == len(block) == 540, 'the version block is 540 bytes', f'{length}/{len(block)}')
        check(fixed == {'signature': 0xFEEF04BD, 'struct_version': 0x10000,
                        'file_ms': major << 16 | minor, 'file_ls': patch << 16,
                        'product_ms': major << 16 | minor, 'product_ls': patch << 16,
                        'flags_mask': 0x3F, 'flags': 0, 'os': 0x40004, 'type': 1, 'subtype': 0,
                        'date_ms': 0, 'date_ls': 0},
              f'fixed part: signature, structure 1.0, file and product version {version}.0, '
              'flags 0 of 0x3F, NT Windows, application')
        note(f'string tables {tables}, translation {translation}')
        check([key for key, _ in tables] == ['000004b0'], 'one string table, "000004b0"')
        strings = tables[0][1] if tables else []
        names = [name for name, _ in strings]
        check(names == ['CompanyName', 'FileDescription', 'FileVersion', 'LegalCopyright', 'ProductName',
                        'ProductVersion'], 'the strings in their order, and no others', str(names))
        values = {name: value.rstrip('\0') for name, value in strings}
        check(values.get('CompanyName') == 'kestrovan' and values.get('FileDescription') == 'Ordavin'
              and values.get('ProductName') == 'Ordavin' and values.get('FileVersion') == version
              and values.get('ProductVersion') == version and len(values.get('LegalCopyright', '')) > 0,
              'the string values', str(values))
        check(all(value.endswith('\0') and not value[:-1].endswith('\0') for _, value in strings),
              'every string ends with exactly one NUL')
        check(translation == (0x0000, 0x04B0), 'Translation 0x0000/0x04B0', str(translation))

    # Icon group and images.
    group = found.get((RT_GROUP_ICON, 32512, LANG_EN_US), b'')
    if check(len(group) == 6 + 14 * 6, 'the icon group 32512 has six entries', f'{len(group)} bytes'):
        reserved, kind, count = struct.unpack_from('<HHH', group, 0)
        check((reserved, kind, count) == (0, 1, 6), 'the group header: an icon directory of six')
        pngs = {}
        for index, size in enumerate(ICON_SIZES):
            width, height, colours, res, planes, bits, size_bytes, icon_id = struct.unpack_from(
                '<BBBBHHIH', group, 6 + 14 * index)
            image = found.get((RT_ICON, icon_id, LANG_EN_US), b'')
            side = 0 if size == 256 else size
            note(f'group entry {index + 1}: {width}x{height}, {colours} colours, {planes} plane, {bits} bpp, '
                 f'{size_bytes} bytes, icon {icon_id}')
            check((width, height, colours, res, planes, bits, icon_id) == (side, side, 0, 0, 1, 32, index + 1),
                  f'group entry {index + 1}: {size} px (written {side}), 32 bpp, one plane, icon {index + 1}')
            check(size_bytes == len(image) > 0, f'group entry {index + 1}: its byte count matches icon {icon_id}')
            w, h, depth, colour = png_header(image) if image[:8] == PNG_SIGNATURE else (0, 0, 0, 0)
            check(image[:8] == PNG_SIGNATURE and (w, h, depth, colour) == (size, size, 8, 6),
                  f'icon {icon_id}: a {size} x {size} 8-bit RGBA PNG', f'{w}x{h} depth {depth} colour {colour}')
            with open(os.path.join(icon_dir, f'{size}x{size}.png'), 'rb') as f:
                check(image == f.read(), f'icon {icon_id}: the image built from the icon source')
            pngs[size] = image
        decoded = {size: png_rgba.decode(data) for size, data in pngs.items() if data[:8] == PNG_SIGNATURE}
        check(all(all(pixels[i] == 255 for i in range(3, len(pixels), 4)) for _, _, pixels in decoded.values()),
              'every image is fully opaque')
        with open(os.path.join(os.path.dirname(icon_dir), 'icon16.rgba'), 'rb') as f:
            check(16 in decoded and decoded[16][2] == f.read(),
                  'the 16 x 16 image decodes to the default window icon, byte for byte')

    # Side-by-side manifest.
    manifest = found.get((RT_MANIFEST, 1, LANG_EN_US), b'')
    with open(manifest_path, 'rb') as f:
        expected = f.read()
    note(f'manifest {len(manifest)} bytes')
    check(manifest == expected and len(manifest) == 334, 'the manifest is resources/ordavin.exe.manifest, 334 bytes')
    try:
        root = ElementTree.fromstring(manifest)
        ns = '{urn:schemas-microsoft-com:asm.v1}'
        identities = root.findall(f'{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity')
        everything = [element.tag for element in root.iter()]
        check(root.tag == f'{ns}assembly' and root.get('manifestVersion') == '1.0'
              and len(identities) == 1 and len(everything) == 4
              and identities[0].attrib == {'type': 'win32', 'name': 'Microsoft.Windows.Common-Controls',
                                           'version': '6.0.0.0', 'processorArchitecture': '*',
                                           'publicKeyToken': '6595b64144ccf1df', 'language': '*'},
              'the manifest declares Common Controls 6 and nothing else', str(everything))
    except ElementTree.ParseError as e:
        check(False, 'the manifest is well-formed XML', str(e))


# --- under wine ------------------------------------------------------------------------------------

class Wine:
    def __init__(self, build, screen='2560x1600'):
        self.build = build
        self.screen = screen
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=os.path.join(build, 'wine'), WINEDEBUG='-all',
                        # No prompts to install .NET or HTML engines into a new prefix.
                        WINEDLLOVERRIDES='mscoree,mshtml=')
        self.xvfb = None

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', f'{self.screen}x24',
                                      '-nolisten', 'tcp'], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            display = f.readline().strip()
        self.env['DISPLAY'] = ':' + display
        started = time.monotonic()
        fresh = not os.path.isdir(self.env['WINEPREFIX'])
        subprocess.run(['wineboot', '-i'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        note(f'wine prefix {"created" if fresh else "ready"} in {time.monotonic() - started:.1f} s '
             f'(display :{display})')
        return self

    def __exit__(self, *exc):
        subprocess.run(['wineserver', '-k'], env=self.env, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    def start(self, exe, args=(), stderr=None, stdout=subprocess.DEVNULL):
        return subprocess.Popen(['wine', exe, *args], env=self.env, stdout=stdout, stderr=stderr,
                                stdin=subprocess.DEVNULL)

    def run(self, exe, args=(), timeout=120):
        return subprocess.run(['wine', exe, *args], env=self.env, capture_output=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True)

    def windows_named(self, title, visible_only=False):
        args = ['xdotool', 'search'] + (['--onlyvisible'] if visible_only else []) + ['--name', f'^{title}$']
        return self.x(*args).stdout.split()


def stderr_lines(path):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    return [line.rstrip('\r') for line in text.split('\n') if line.rstrip('\r')]


def check_runtime_missing(wine, exe, out_dir):
    stderr_path = os.path.join(out_dir, 'runtime-missing.stderr.txt')
    with open(stderr_path, 'wb') as err:
        process = wine.start(exe, stderr=err)
        dialog = None
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and process.poll() is None and not dialog:
            found = wine.windows_named('Error', visible_only=True)
            dialog = found[0] if found else None
            time.sleep(0.25)
        if not check(dialog is not None, 'without a runtime the program shows a dialog titled "Error"'):
            process.kill()
            return
        time.sleep(1.0)  # let it paint
        shot = os.path.join(out_dir, 'runtime-missing-dialog.png')
        wine.x('import', '-window', 'root', shot)
        check(os.path.getsize(shot) > 0 if os.path.exists(shot) else False, 'a screenshot of the dialog is taken')
        note(f'screenshot of the runtime-missing dialog: {os.path.abspath(shot)}')
        check(not wine.windows_named('Ordavin', visible_only=True),
              'the main window is not shown while the runtime is missing')

        controls = wine.run(os.path.join(wine.build, 'tests', 'windows', 'win_checks.exe'), ['--read-dialog'], timeout=60)
        lines = controls.stdout.decode('utf-8', 'replace').replace('\r', '').splitlines()
        note('dialog controls: ' + ' || '.join(lines))
        link = 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/'
        expected_text = ('Could not find the WebView2 Runtime.||Make sure it is installed or download it from '
                         f'<A href="{link}">{link}</A>||You may have it installed on another user account, but '
                         'it is not available for this one.')
        check(any(line.split(': ', 1)[-1] == expected_text for line in lines),
              'the dialog says the three paragraphs, with the download page as a link')
        check([line for line in lines if line.startswith('Button:')] == ['Button: OK'], 'the dialog has one OK button')

        wine.x('xdotool', 'windowfocus', '--sync', dialog)
        wine.x('xdotool', 'key', '--clearmodifiers', 'Return')
        try:
            status = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            status = None
    check(status == 101, 'Return closes the dialog and the program exits with status 101', str(status))
    lines = stderr_lines(stderr_path)
    note('stderr: ' + ' | '.join(lines))
    check(lines[-1:] == ['Failed to setup app: Could not find the webview runtime, make sure it is installed'],
          'standard error ends with the Failed-to-setup line')
    check(len(lines) >= 2 and lines[-2].startswith("thread 'main' hit a fatal error at src/"),
          'the failure report names the main thread and the source location')


def run_to_the_end(wine, exe, stderr_path, args=()):
    """Runs the program until it exits; a runtime-missing dialog it shows is closed with Return.
    Returns (whether the dialog was shown, the exit status, the lines of standard error)."""
    with open(stderr_path, 'wb') as err:
        process = wine.start(exe, args, stderr=err)
        dialog_seen = False
        try:
            deadline = time.monotonic() + 60
            while process.poll() is None and time.monotonic() < deadline:
                dialog = wine.windows_named('Error', visible_only=True)
                if dialog and not dialog_seen:
                    dialog_seen = True
                    time.sleep(0.5)
                    wine.x('xdotool', 'windowfocus', '--sync', dialog[0])
                    wine.x('xdotool', 'key', '--clearmodifiers', 'Return')
                time.sleep(0.25)
            status = process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            status = None
    lines = stderr_lines(stderr_path)
    note('stderr: ' + ' | '.join(lines))
    return dialog_seen, status, lines


def cannot_bind(lines, version):
    return bool(lines) and lines[-1].startswith(f'Failed to setup app: the WebView2 runtime {version} is installed') \
        and 'cannot create a web view' in lines[-1]


def check_runtime_present(wine, exe, loader, out_dir):
    # A copy of the program beside a loader that reports a runtime; started with arguments,
    # which the program ignores.
    present_dir = os.path.join(out_dir, 'with-runtime')
    os.makedirs(present_dir, exist_ok=True)
    shutil.copy2(exe, present_dir)
    shutil.copy2(loader, present_dir)
    dialog_seen, status, lines = run_to_the_end(wine, os.path.join(present_dir, os.path.basename(exe)),
                                                os.path.join(out_dir, 'runtime-present.stderr.txt'),
                                                ['--some', 'ignored argument'])
    check(status == 101 and not dialog_seen, 'with a runtime present this build exits with status 101, no dialog',
          f'status {status}, dialog {dialog_seen}')
    check(cannot_bind(lines, '120.0.2210.91'), 'and says that it cannot bind the runtime')


RUNTIME_CLIENT = r'Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'


def check_runtime_registration(wine, exe, out_dir):
    """The runtime as an installer registers it, with no loader beside the program: a version
    under the machine's or the user's updater key is a runtime; an empty one or 0.0.0.0 is not."""
    machine, machine_32, user = (r'HKLM\SOFTWARE', r'HKLM\SOFTWARE\WOW6432Node', r'HKCU\Software')
    cases = (  # key, pv, a runtime
        (machine_32, '121.0.2277.83', True),
        (machine, '121.0.2277.98', True),
        (user, '122.0.2365.52', True),
        (machine_32, '0.0.0.0', False),
        (user, '', False),
    )
    for index, (root, version, present) in enumerate(cases):
        key = root + '\\' + RUNTIME_CLIENT
        added = wine.run('reg', ['add', key, '/v', 'pv', '/t', 'REG_SZ', '/d', version, '/f'])
        try:
            if not check(added.returncode == 0, f'registered pv "{version}" under {key}', added.stderr[-300:]):
                continue
            dialog_seen, status, lines = run_to_the_end(wine, exe, os.path.join(out_dir, f'registered-{index}.stderr.txt'))
            if present:
                check(status == 101 and not dialog_seen and cannot_bind(lines, version),
                      f'pv "{version}" under {key}: a runtime; status 101 without a dialog, saying so',
                      f'status {status}, dialog {dialog_seen}')
            else:
                check(status == 101 and dialog_seen and lines[-1:] == [
                    'Failed to setup app: Could not find the webview runtime, make sure it is installed'],
                      f'pv "{version}" under {key}: no runtime; the dialog, then status 101',
                      f'status {status}, dialog {dialog_seen}')
        finally:
            wine.run('reg', ['delete', key, '/f'])


def check_platform(wine, scale, args=(), fits=True):
    exe = os.path.join(wine.build, 'tests', 'windows', 'win_checks.exe')
    result = wine.run(exe, args, timeout=300)
    lines = result.stdout.decode('utf-8', 'replace').replace('\r', '').splitlines()
    summary = lines[-1] if lines else ''
    reported_scale, reported_fit = None, None
    for line in lines[:-1]:
        if line.startswith('# monitor scale '):
            reported_scale = float(line.split()[-1])
        if line.startswith('# the record\'s size fits the work area: '):
            reported_fit = line.split()[-1] == 'yes'
        if line.startswith('ok - ') or line.startswith('not ok - '):
            check(line.startswith('ok - '), f'[{int(scale * 100)} %, {wine.screen}] ' + line.split(' - ', 1)[1])
        else:
            print(line, flush=True)
    label = f'[{int(scale * 100)} %, {wine.screen}]'
    check(reported_scale == scale, f'{label} the window checks ran at that scale', str(reported_scale))
    check(reported_fit == fits, f'{label} the record\'s size {"fits" if fits else "does not fit"} this screen',
          str(reported_fit))
    check(result.returncode == 0 and summary.endswith(' 0 failed'), f'{label} win_checks: {summary}')


@contextlib.contextmanager
def display_scale(wine, dpi):
    """The display's scale for the programs started meanwhile (96 DPI is 100 %)."""
    desktop = r'HKCU\Control Panel\Desktop'
    wine.run('reg', ['add', desktop, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', str(dpi), '/f'])
    try:
        yield
    finally:
        wine.run('reg', ['delete', desktop, '/v', 'LogPixels', '/f'])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--source', required=True)
    ap.add_argument('--build', required=True)
    ap.add_argument('--version', required=True)
    args = ap.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    exe = os.path.join(build, 'src', 'win', 'ordavin.exe')
    out_dir = os.path.join(build, 'checks')
    os.makedirs(out_dir, exist_ok=True)

    if not check(os.path.isfile(exe), 'the executable was built', exe):
        print(f'{PASSED} passed, {FAILED} failed', flush=True)
        return 1
    print('# the executable, read back', flush=True)
    check_executable(exe, os.path.join(source, 'resources', 'ordavin.exe.manifest'),
                     os.path.join(build, 'src', 'generated', 'icons'), args.version, os.path.join(source, 'tools'))

    print('# under wine', flush=True)
    with Wine(build) as wine:
        check_runtime_missing(wine, exe, out_dir)
        check_runtime_present(wine, exe, os.path.join(build, 'tests', 'windows', 'WebView2Loader.dll'), out_dir)
        check_runtime_registration(wine, exe, out_dir)
        check_platform(wine, 1.0)
        with display_scale(wine, 144):
            check_platform(wine, 1.5, ['--window-only'])
    # Screens the record's size does not fit: a small laptop's, and a common one at 150 %.
    with Wine(build, '1366x768') as wine:
        check_platform(wine, 1.0, ['--window-only'], fits=False)
    with Wine(build, '1920x1080') as wine, display_scale(wine, 144):
        check_platform(wine, 1.5, ['--window-only'], fits=False)
    # 200 % on 1080 lines: even the minimum (1200 pixels high) does not fit, and is capped.
    with Wine(build, '1920x1080') as wine, display_scale(wine, 192):
        check_platform(wine, 2.0, ['--window-only'], fits=False)

    started = os.environ.get('ORDAVIN_CHECKS_STARTED')
    if started:
        note(f'build and checks took {time.time() - float(started):.0f} s')
    print(f'{PASSED} passed, {FAILED} failed', flush=True)
    return 0 if FAILED == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
