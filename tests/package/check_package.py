#!/usr/bin/python3
"""Checks the Debian package as a user gets it (scripts/test-package runs this as root).

  check_package.py --build build/release

1. The package's fields (Depends: the sandbox's programs, and what dpkg-shlibdeps computes) and its exact file list: the program,
   its web-process extension, the desktop entry, the icons and the AppStream metadata, and no
   test tool.
2. Its binaries are stripped; their debug information is in the -dbgsym package under their
   build ids. The program's bundle kind reads DEB.
3. desktop-file-validate and appstreamcli validate pass on the packaged files.
4. apt-get installs it; the installed program runs to its first finished page load
   (run_installed.py, in private namespaces) and closes with status 0.
5. apt-get purge removes it and every file it brought.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
IDENTIFIER = 'com.kestrovan.ordavinchat'
# Another apt run on the machine holds the lock for a while: wait for it.
APT_GET = ('apt-get', '-o', 'DPkg::Lock::Timeout=600')


def sh(*argv, check=True):
    result = subprocess.run(argv, capture_output=True, text=True)
    if check and result.returncode != 0:
        raise SystemExit(f'check_package: {" ".join(argv)} failed ({result.returncode}):\n'
                         f'{result.stdout}{result.stderr}')
    return result


def say(text):
    print(f'check_package: {text}', flush=True)


def cache_value(build, name):
    with open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8') as f:
        for line in f:
            if line.startswith(name + ':'):
                return line.split('=', 1)[1].rstrip('\n')
    raise SystemExit(f'check_package: {name} is not in {build}/CMakeCache.txt')


def elf_files(root):
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                if f.read(4) == b'\x7fELF':
                    found.append(path)
    return sorted(found)


def build_id(path):
    match = re.search(r'Build ID: ([0-9a-f]+)', sh('readelf', '-n', path).stdout)
    if not match:
        raise SystemExit(f'check_package: {path} has no build id')
    return match.group(1)


def installed():
    status = sh('dpkg-query', '-W', '-f=${db:Status-Status}', 'ordavin', check=False)
    return status.returncode == 0 and status.stdout == 'installed'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    version = cache_value(build, 'CMAKE_PROJECT_VERSION')
    arch = sh('dpkg', '--print-architecture').stdout.strip()
    deb = os.path.join(build, f'ordavin_{version}_{arch}.deb')
    ddeb = os.path.join(build, f'ordavin-dbgsym_{version}_{arch}.ddeb')
    for path in (deb, ddeb):
        if not os.path.isfile(path):
            raise SystemExit(f'check_package: {path} was not built')
    problems = []

    # 1. fields and files
    fields = {name: sh('dpkg-deb', '-f', deb, name).stdout.strip()
              for name in ('Package', 'Version', 'Architecture', 'Depends', 'Section', 'Installed-Size', 'Description')}
    say(f'{os.path.basename(deb)}: {os.path.getsize(deb) / 1e6:.1f} MB, '
        f'installed {int(fields["Installed-Size"]) / 1e3:.1f} MB')
    say(f'Depends: {fields["Depends"]}')
    if (fields['Package'], fields['Version'], fields['Architecture']) != ('ordavin', version, arch):
        problems.append(f'package fields {fields}')
    for needed in ('libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libc6', 'libstdc++6', 'bubblewrap', 'xdg-dbus-proxy'):
        if not re.search(rf'(^|, ){re.escape(needed)}( |,|$)', fields['Depends']):
            problems.append(f'Depends lacks {needed}')

    unpacked = tempfile.mkdtemp(prefix='ordavin-deb-')
    try:
        sh('dpkg-deb', '-x', deb, os.path.join(unpacked, 'deb'))
        sh('dpkg-deb', '-x', ddeb, os.path.join(unpacked, 'ddeb'))
        root = os.path.join(unpacked, 'deb')
        files = sorted('/' + os.path.relpath(os.path.join(d, n), root) for d, _, ns in os.walk(root) for n in ns)
        libdir = os.path.dirname(os.path.dirname(next((f for f in files if f.endswith('/libordavin-webext.so')), '//')))
        expected = sorted(
            ['/usr/bin/ordavin', f'{libdir}/webext/libordavin-webext.so',
             f'/usr/share/applications/{IDENTIFIER}.desktop', f'/usr/share/metainfo/{IDENTIFIER}.metainfo.xml',
             f'/usr/share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg', '/usr/share/doc/ordavin/copyright'] +
            [f'/usr/share/icons/hicolor/{s}x{s}/apps/{IDENTIFIER}.png' for s in (16, 24, 32, 48, 64, 128, 256)])
        say('files: ' + ', '.join(files))
        if files != expected or not libdir.startswith('/usr/lib/'):
            problems.append(f'package files {files}, expected {expected}')

        # 2. stripped binaries, debug information split off by build id
        debug_files = {os.path.relpath(p, os.path.join(unpacked, 'ddeb'))
                       for p in glob.glob(os.path.join(unpacked, 'ddeb/usr/lib/debug/.build-id/*/*.debug'))}
        for elf in elf_files(root):
            name = '/' + os.path.relpath(elf, root)
            described = sh('file', '-b', elf).stdout
            identity = build_id(elf)
            if 'not stripped' in described or ', stripped' not in described:
                problems.append(f'{name} is not stripped: {described.strip()}')
            wanted = f'usr/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug'
            if wanted not in debug_files:
                problems.append(f'{name}: no {wanted} in the dbgsym package ({sorted(debug_files)})')
            elif '.debug_info' not in sh('readelf', '-S', os.path.join(unpacked, 'ddeb', wanted)).stdout:
                problems.append(f'{wanted} holds no debug information')
            say(f'{name}: {os.path.getsize(elf) / 1e6:.2f} MB, stripped, build id {identity}')
        with open(os.path.join(root, 'usr/bin/ordavin'), 'rb') as f:
            kinds = re.findall(rb'__ORDAVIN_PACKAGE_KIND__([A-Z]{3})', f.read())
        if kinds != [b'DEB']:
            problems.append(f'bundle kind marker {kinds}, expected [DEB]')

        # 3. the validators
        desktop = os.path.join(root, f'usr/share/applications/{IDENTIFIER}.desktop')
        metainfo = os.path.join(root, f'usr/share/metainfo/{IDENTIFIER}.metainfo.xml')
        for argv in (['desktop-file-validate', desktop], ['appstreamcli', 'validate', '--no-net', metainfo]):
            result = sh(*argv, check=False)
            say(f'{argv[0]}: status {result.returncode} {(result.stdout + result.stderr).strip()}')
            if result.returncode != 0:
                problems.append(f'{argv[0]} failed')
        with open(desktop, encoding='utf-8') as f:
            entry = f.read()
        if 'Exec=/usr/bin/ordavin\n' not in entry:
            problems.append('the desktop entry does not start /usr/bin/ordavin')
        # The package's summary is the entry's untranslated one, in English.
        comment = re.search(r'^Comment=(.*)$', entry, re.M)
        if not comment or fields['Description'].splitlines()[0] != comment.group(1):
            problems.append(f'the package\'s summary is not the desktop entry\'s Comment: {fields["Description"]!r}')
        # Debian's policy: the copyright file, in the machine-readable format.
        with open(os.path.join(root, 'usr/share/doc/ordavin/copyright'), encoding='utf-8') as f:
            copyright_text = f.read()
        if not copyright_text.startswith('Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n') \
                or '\nFiles: *\n' not in copyright_text or '\nLicense: ' not in copyright_text:
            problems.append('the copyright file is not in the machine-readable format')
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)
    if problems:
        raise SystemExit('check_package: ' + '\n  '.join(['the package is wrong:'] + problems))

    # 4. install, run; 5. remove
    if installed():
        raise SystemExit('check_package: ordavin is installed already; remove it first (apt-get purge ordavin)')
    env = dict(os.environ, DEBIAN_FRONTEND='noninteractive')
    listed = []
    try:
        result = subprocess.run([*APT_GET, 'install', '-y', '--no-install-recommends', deb], env=env,
                                capture_output=True, text=True)
        if result.returncode != 0 or not installed():
            raise SystemExit(f'check_package: apt-get install failed:\n{result.stdout}{result.stderr}')
        say('installed with apt-get')
        listed = [p for p in sh('dpkg-query', '-L', 'ordavin').stdout.split('\n') if os.path.isfile(p)]
        start_url = cache_value(build, 'ORDAVIN_START_URL')
        run = subprocess.run(['unshare', '--mount', '--net', '--fork', '--', sys.executable,
                              os.path.join(HERE, 'run_installed.py'), '--program', '/usr/bin/ordavin',
                              '--start-url', start_url, '--identifier', IDENTIFIER],
                             capture_output=True, text=True, timeout=300)
        say(f'installed program against a stand-in for {start_url}: {run.stdout.strip()}')
        if run.returncode != 0:
            raise SystemExit(f'check_package: the installed program failed:\n{run.stderr}')
    finally:
        if installed():
            result = subprocess.run([*APT_GET, 'purge', '-y', 'ordavin'], env=env, capture_output=True, text=True)
            if result.returncode != 0:
                raise SystemExit(f'check_package: apt-get purge failed:\n{result.stdout}{result.stderr}')
    left = [p for p in listed if os.path.exists(p)]
    status = sh('dpkg-query', '-W', '-f=${db:Status-Status}', 'ordavin', check=False).stdout
    if left or status not in ('', 'not-installed'):
        raise SystemExit(f'check_package: after apt-get purge: status {status!r}, files left {left}')
    say(f'removed with apt-get purge: none of its {len(listed)} files left')
    say('passed')


if __name__ == '__main__':
    main()
