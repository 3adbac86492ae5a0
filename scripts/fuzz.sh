#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan/UBSan) into build-fuzz/ and runs every
# target's 20 s smoke run side by side. Given a target and a time, runs that one instead:
#   scripts/fuzz.sh                               the smoke runs, as the tests do
#   scripts/fuzz.sh vt_fuzz 3600 [-jobs=4 ...]    one long run; extra flags go to libFuzzer
#   scripts/fuzz.sh --build                       only the build (scripts/test.sh runs it beside its own)
# What a run finds stays in build-fuzz/fuzz/<target>/ (corpus/, crash-*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANE_BUILD_DIR:-$root/build}-fuzz"
jobs="${KORVANE_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# Our code builds without a warning from clang too (KORVANE_WERROR=OFF: warnings stay warnings).
werror="${KORVANE_WERROR:-ON}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF -DKORVANE_SANITIZE=ON -DKORVANE_WERROR="$werror" \
    -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
elif ! grep -qx "KORVANE_WERROR:BOOL=$werror" "$build/CMakeCache.txt"; then
  cmake "$build" -DKORVANE_WERROR="$werror" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target korvane_fuzz
[ "${1:-}" = --build ] && exit 0
if [ $# -ge 2 ]; then
  target=$1 secs=$2
  shift 2
  exec "$build/fuzz/$target/run.sh" "$secs" "$@"
fi
cd "$build"
# Each smoke run lasts a fixed time: on fewer cores each gets fewer inputs, not more time.
# Each holds up to half a gigabyte under the sanitizers, so ten run at a time beside the
# tests rather than all of them.
ctest --output-on-failure -L fuzz -j "${KORVANE_FUZZ_JOBS:-10}"
