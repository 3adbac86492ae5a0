#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files (scripts/check_format.sh),
# builds everything and runs every test (unit, peer, ui), and beside them the fuzz targets'
# smoke runs (scripts/fuzz.sh). Beside the main build it also builds what users run: the
# Release program, the command and the benchmarks (scripts/release.sh, one unit per source,
# no precompiled headers), then compiles each of our headers alone (scripts/check_headers.py),
# and each test source alone too (the main build batches them over precompiled headers), so
# that a source or a header that misses an include fails the run. Arguments go to the
# main ctest.
#
# Every test runs once. A failed test labelled `peer` (real servers, shells, X) gets one
# more pass of its own; a test that passes only there is named at the end, so that a race
# is seen even when the run goes on. Any other failure fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# First the layout of the changed files: seconds, where the build takes many minutes.
"$root/scripts/check_format.sh" || { echo "test.sh: stopped before the build: format the files named above" >&2; exit 1; }
build="${KORVANE_BUILD_DIR:-$root/build}"
# The fuzz targets (another compiler, another folder) build beside the main build with a third
# of the jobs, so that they end about when it does and neither's last units and links leave
# cores idle. Its own process group, so that a failed main build stops it too.
mkdir -p "$build-fuzz"
fuzz_log="$build-fuzz/build.log"
build_jobs="${KORVANE_JOBS:-$(nproc)}"
KORVANE_JOBS=$(((build_jobs + 2) / 3)) setsid "$root/scripts/fuzz.sh" --build >"$fuzz_log" 2>&1 &
fuzz_build=$!
# What run.sh and bench.sh build, the same way beside it: -k 0 names every unit that fails.
# The demos and tools too: they are few units over the program's own libraries, and -O2
# warns in them as in the rest. The tests' Release build would double the time; they build
# in Debug above.
release="${KORVANE_RELEASE_DIR:-$root/build-release}"
mkdir -p "$release"
release_log="$release/build.log"
release_targets=(korvane korvane-cli bench/all explorer_pane_demo explorer_preview_demo kit_gallery code_editor_demo vtdump)
KORVANE_JOBS=$(((build_jobs + 2) / 3)) setsid bash -c '"$1/scripts/release.sh" --target "${@:3}" -- -k 0 &&
  python3 "$1/scripts/check_headers.py" "$2" --built "${@:3}" &&
  python3 "$1/scripts/check_headers.py" "$2" --sources --built "${@:3}"' release "$root" "$release" "${release_targets[@]}" \
  >"$release_log" 2>&1 &
release_build=$!
trap 'kill -- -"$fuzz_build" -"$release_build" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
"$root/scripts/build.sh"
# Its failures are shown now and named again at the end; the tests run all the same.
released=0
wait "$release_build" || released=$?
trap 'kill -- -"$fuzz_build" 2>/dev/null || true' EXIT
release_verdict() {
  [ "$released" -eq 0 ] || echo "test.sh: FAILED: the Release build or the headers or sources check (the whole log: $release_log)"
}
if [ "$released" -ne 0 ]; then
  grep -E 'error:|^FAILED:|^ninja: build stopped|^check_headers: [^0-9]' "$release_log" | head -n 80 || true
  release_verdict
fi
fuzz=0
smoke=""
smoke_log="$build-fuzz/smoke.log"
if wait "$fuzz_build"; then
  # The smoke runs last a fixed time each: at the lowest priority beside the tests they take
  # only the cores the tests leave idle, and end well before them.
  setsid nice -n 19 "$root/scripts/fuzz.sh" >"$smoke_log" 2>&1 &
  smoke=$!
  trap 'kill -- -"$smoke" 2>/dev/null || true' EXIT
else
  fuzz=$?
  tail -n 40 "$fuzz_log"
  echo "test.sh: the fuzz targets did not build (the whole log: $fuzz_log)" >&2
  trap - EXIT
fi
trap 'exit 130' INT TERM
# Waits for the smoke runs, shows what they said and keeps their result in `fuzz`.
finish_smoke() {
  [ -n "$smoke" ] || return 0
  wait "$smoke" || fuzz=$?
  smoke=""
  trap - EXIT
  echo
  cat "$smoke_log"
}
cd "$build"
jobs="$(nproc)"
failed_log=Testing/Temporary/LastTestsFailed.log

# Test names from "N:name" lines.
names_in() { [ -f "$1" ] && sed 's/^[0-9]*://' "$1" | sort -u || true; }

rm -f "$failed_log"
# A fresh build folder knows no test's duration, and CTest would start the longest ones last:
# it takes those of a past run (cmake/test_costs.txt) and learns its own from then on.
costs=Testing/Temporary/CTestCostData.txt
[ -f "$costs" ] || { mkdir -p "$(dirname "$costs")" && cp "$root/cmake/test_costs.txt" "$costs"; }
if ctest --output-on-failure -j "$jobs" "$@"; then
  finish_smoke
  release_verdict
  [ "$released" -eq 0 ] || exit "$released"
  exit "$fuzz"
fi
failed=$(names_in "$failed_log")
if [ -z "$failed" ]; then
  echo "test.sh: ctest failed without a failed test to name" >&2
  finish_smoke
  exit 1
fi
peers=$(ctest -N -L '^peer$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u)
failed_peers=$(comm -12 <(echo "$failed") <(echo "$peers"))
others=$(comm -23 <(echo "$failed") <(echo "$peers"))

still=""
if [ -n "$failed_peers" ]; then
  cp "$failed_log" "$failed_log.first"
  echo "test.sh: running the failed peer tests once more:" $failed_peers
  if ctest --output-on-failure -j "$jobs" --rerun-failed -L '^peer$'; then
    still=""
  else
    # The list keeps the first pass's other failures too.
    still=$(comm -12 <(names_in "$failed_log") <(echo "$failed_peers"))
  fi
  cp "$failed_log.first" "$failed_log"
fi
retried=$(comm -23 <(echo "$failed_peers") <(echo "$still") | sed '/^$/d')

finish_smoke
echo
for t in $retried; do echo "test.sh: PASSED ONLY ON A RETRY: $t"; done
for t in $still; do echo "test.sh: FAILED (twice): $t"; done
for t in $others; do echo "test.sh: FAILED: $t"; done
release_verdict
[ -n "$retried" ] && echo "test.sh: $(echo "$retried" | wc -w) test(s) needed a retry" >&2
# A pass on the retry is still a race to mend, but not one that fails the run.
[ -z "$still" ] && [ -z "$others" ] && [ "$released" -eq 0 ] && exit "$fuzz"
exit 1
