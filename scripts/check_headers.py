#!/usr/bin/env python3
"""The self-contained headers check: compiles each header of ours alone, in a unit that includes
it twice (so that its guard is checked too), with -fsyntax-only and the very command that the
build folder compiles a source of the header's with. A header that leans on what its includer
happened to include first fails here, on its own line, whichever file includes it.

    check_headers.py BUILD [-j JOBS] [--built TARGET...] [HEADER...]
    check_headers.py BUILD --sources [-j JOBS] --built TARGET...

BUILD is a folder configured with one unit per source and no precompiled headers
(KORVANE_UNITY_BATCH=0, KORVANE_PCH=OFF: build-release/, which scripts/release.sh configures)
and built, so that generated files exist. A header's command is that of the .cpp of the same
name beside it; else that of a source that includes it, one in its own folder first, or of a
header that includes it, found the same way; else that of a source in its folder or the
nearest folder above (a test's or a benchmark's for a header that includes GoogleTest, the test
support or the benchmark library). Exits 1 when a header fails, naming each.

--built names the targets that BUILD has just built: each of their sources was compiled alone,
and so was the header it includes before anything else, so the check leaves those headers out
(four in five of ours are their own source's first include). Headers named on the command
line are checked all the same.

--sources checks sources instead: each source of ours that BUILD lists but the --built targets
do not compile (the tests, the fuzz targets and their support, which the test build compiles
batched and with precompiled headers), alone with -fsyntax-only and its own command, so that a
source that leans on an include its batch or the precompiled header brought in fails here.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST_ONLY = re.compile(r'#\s*include\s*[<"](gtest/|gmock/|testsupport/|benchmark/)')


def our_headers():
    listed = subprocess.run(['git', '-C', ROOT, 'ls-files', '--cached', '--others', '--exclude-standard', '*.h'],
                            check=True, capture_output=True, text=True).stdout.split()
    ours = (h for h in listed if not h.startswith(('vendor/', 'cmake/pch/')))
    return sorted(h for h in ours if os.path.isfile(os.path.join(ROOT, h)))


FIRST_DIRECTIVE = re.compile(r'^\s*#\s*(\w+)\s*"?([^"\s]*)')


def first_include(source):
    """The quoted header that `source` (a path from the top) includes before any other directive."""
    with open(os.path.join(ROOT, source), errors='replace') as f:
        for line in f:
            m = FIRST_DIRECTIVE.match(line)
            if m:
                return m.group(2) if m.group(1) == 'include' else None
    return None


def compiled_sources(build, targets):
    """The sources of ours (paths from the top) that building `targets` compiles."""
    listed = subprocess.run(['ninja', '-C', build, '-t', 'commands', *targets],
                            check=True, capture_output=True, text=True).stdout
    found = set()
    for source in set(re.findall(r' -c (\S+\.cpp)\b', listed)):
        path = os.path.relpath(os.path.join(build, source), ROOT)
        if not path.startswith(('..', 'vendor/')) and os.path.isfile(os.path.join(ROOT, path)):
            found.add(path)
    return found


def compiled_first(build, targets, headers):
    """The headers that a source compiled for `targets` includes first."""
    ours = set(headers)
    found = set()
    for path in compiled_sources(build, targets):
        included = first_include(path)
        if not included:
            continue
        for candidate in (included, 'src/' + included, os.path.join(os.path.dirname(path), included)):
            if os.path.normpath(candidate) in ours:
                found.add(os.path.normpath(candidate))
                break
    return found


def is_test_source(path):
    name = os.path.basename(path)
    return path.startswith('bench/') or re.search(r'_(test|bench|fixture)\.cpp$', name) is not None


def load_commands(build):
    """Maps each source of ours (a path from the top of the tree) to its compile entry."""
    with open(os.path.join(build, 'compile_commands.json')) as f:
        entries = json.load(f)
    commands = {}
    for e in entries:
        full = os.path.join(e['directory'], e['file'])
        path = os.path.relpath(full, ROOT)
        # Ours only: not vendor/, nor what the build writes (moc's units, tables).
        if path.startswith(('..', 'vendor/')) or not path.endswith('.cpp') or full.startswith(build + os.sep):
            continue
        if '/unity/' in path:
            sys.exit(f'check_headers: {build} batches its sources (configure it with -DKORVANE_UNITY_BATCH=0)')
        commands.setdefault(path, e)
    return commands


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def includers(commands, headers):
    """Maps each header to the sources of `commands` and the headers that include it, by its path
    or by its path below src/, sorted."""
    ours = set(headers)
    found = {}
    for source in sorted(commands) + sorted(ours):
        with open(os.path.join(ROOT, source), errors='replace') as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            for candidate in (included, 'src/' + included):
                if candidate in ours:
                    found.setdefault(candidate, []).append(source)
                    break
    return found


def owner(header, commands, by_folder, included_by, seen=()):
    stem = header[:-2] + '.cpp'
    if stem in commands:
        return commands[stem]
    users = [s for s in included_by.get(header, []) if s in commands]
    if users:
        near = [s for s in users if os.path.dirname(s) == os.path.dirname(header)]
        return commands[(near or users)[0]]
    for outer in included_by.get(header, []):
        if outer.endswith('.h') and outer not in seen:
            entry = owner(outer, commands, by_folder, included_by, (*seen, header))
            if entry is not None:
                return entry
    with open(os.path.join(ROOT, header), errors='replace') as f:
        wants_test = TEST_ONLY.search(f.read()) is not None
    folder = os.path.dirname(header)
    while True:
        sources = by_folder.get(folder, [])
        preferred = [s for s in sources if is_test_source(s) == wants_test]
        if preferred or sources:
            return commands[(preferred or sources)[0]]
        if not folder:
            return None
        folder = os.path.dirname(folder)


def launcher(build):
    """The compiler cache the build folder compiles with (CMakeLists.txt's CCACHE_PROGRAM):
    compile_commands.json leaves the launcher out."""
    with open(os.path.join(build, 'CMakeCache.txt')) as f:
        for line in f:
            name, _, value = line.strip().partition('=')
            if name.startswith('CCACHE_PROGRAM:') and value and not value.endswith('-NOTFOUND'):
                return [value]
    return []


def unit_command(entry, unit, prefix):
    """The entry's command compiling `unit` instead, with -fsyntax-only and no output."""
    args = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
        elif a in ('-c', '-MD', '-MMD') or a == entry['file']:
            continue
        elif a.startswith('-fpch-') or a in ('-Winvalid-pch',):
            continue
        else:
            out.append(a)
    if any(a == '-include' or a.endswith('cmake_pch.hxx') for a in out):
        sys.exit('check_headers: the build folder uses precompiled headers (configure it with -DKORVANE_PCH=OFF)')
    return prefix + out + ['-I' + ROOT, '-fsyntax-only', unit]


def check_source(prefix, source, entry):
    p = subprocess.run(unit_command(entry, os.path.join(ROOT, source), prefix), cwd=entry['directory'],
                       capture_output=True, text=True)
    return source, p.returncode, p.stderr


def check_sources(build, commands, built, jobs):
    """Compiles alone each source of `commands` that building `built` did not."""
    skipped = compiled_sources(build, built)
    # moc writes a source's own .moc only when its target is built.
    left = [s for s in sorted(commands) if s not in skipped]
    sources = [s for s in left if not MOC_INCLUDE.search(read(s))]
    prefix = launcher(build)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max(1, jobs)) as pool:
        for source, code, err in pool.map(lambda s: check_source(prefix, s, commands[s]), sources):
            if err:
                sys.stdout.write(err)
            if code != 0:
                failed.append(source)
    for s in failed:
        print(f'check_headers: DOES NOT COMPILE ALONE: {s}')
    print(f'check_headers: {len(sources) - len(failed)} of {len(sources)} sources that the build leaves out'
          f' compile on their own ({len(left) - len(sources)} that include their .moc are left to the test build)')
    return 1 if failed else 0


MOC_INCLUDE = re.compile(r'^\s*#\s*include\s*"[^"]+\.moc"', re.M)


def read(path):
    with open(os.path.join(ROOT, path), errors='replace') as f:
        return f.read()


def check(build, prefix, header, entry):
    unit = os.path.join(build, 'header_check', header + '.cpp')
    os.makedirs(os.path.dirname(unit), exist_ok=True)
    text = f'#include "{header}"\n#include "{header}"\n'
    if not os.path.exists(unit) or open(unit).read() != text:
        with open(unit, 'w') as f:
            f.write(text)
    p = subprocess.run(unit_command(entry, unit, prefix), cwd=entry['directory'], capture_output=True, text=True)
    return header, p.returncode, p.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('build')
    parser.add_argument('-j', '--jobs', type=int, default=int(os.environ.get('KORVANE_JOBS') or os.cpu_count()))
    parser.add_argument('--built', nargs='+', default=[], metavar='TARGET',
                        help='targets just built in BUILD, whose sources checked their first includes')
    parser.add_argument('--sources', action='store_true',
                        help='check the sources that the --built targets leave out instead of the headers')
    parser.add_argument('headers', nargs='*', help='paths from the top of the tree (default: every header of ours)')
    args = parser.parse_intermixed_args()
    build = os.path.abspath(args.build)
    commands = load_commands(build)
    if args.sources:
        if not args.built or args.headers:
            parser.error('--sources takes the built targets (--built) and no headers')
        return check_sources(build, commands, args.built, args.jobs)
    by_folder = {}
    for path in sorted(commands):
        by_folder.setdefault(os.path.dirname(path), []).append(path)
    every = our_headers()
    headers = args.headers or every
    seen = compiled_first(build, args.built, every) if args.built and not args.headers else set()
    included_by = includers(commands, every)
    jobs, orphans = [], []
    for h in headers:
        if h in seen:
            continue
        entry = owner(h, commands, by_folder, included_by)
        if entry is None:
            orphans.append(h)
        else:
            jobs.append((h, entry))
    prefix = launcher(build)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for header, code, err in pool.map(lambda j: check(build, prefix, *j), jobs):
            if err:
                sys.stdout.write(err)
            if code != 0:
                failed.append(header)
    for h in orphans:
        print(f'check_headers: {h}: no source of this build folder lies in its folder or above')
    for h in failed:
        print(f'check_headers: NOT SELF-CONTAINED: {h}')
    print(f'check_headers: {len(jobs) - len(failed)} of {len(jobs)} headers compile on their own'
          f' ({len(seen)} more did as their sources\' first include)')
    return 1 if failed or orphans else 0


if __name__ == '__main__':
    sys.exit(main())
