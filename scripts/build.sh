#!/usr/bin/env bash
# Configures and builds into build/ (debug with sanitizers, the configuration the tests use).
# Extra arguments go to the build step (e.g. --target korvane).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANE_BUILD_DIR:-$root/build}"
# The compiler cache lives outside the checkout so that fresh clones (CI) reuse it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Debug objects would otherwise be keyed by the build folder, and a fresh clone never hits.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# Units read the precompiled headers: ccache caches them only when it may overlook the
# macros and time stamps a precompiled header carries.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
# KORVANE_PCH=OFF: no precompiled headers (cmake/pch/); read when the build folder is configured.
# -Og: the sanitizers find the same faults as at -O1, and the coroutine-heavy units compile in
# two thirds of the time.
# KORVANE_WERROR=OFF: our warnings stay warnings (they are errors here, as in CI).
# BUILD_SHARED_LIBS: the libraries are shared here, so that the hundred and more test programs
# load one copy of them instead of each holding its own (with the sanitizers' data, some sixty
# megabytes a program, over fifteen gigabytes in all); the program users run stays one file.
werror="${KORVANE_WERROR:-ON}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_PCH="${KORVANE_PCH:-ON}" \
    -DKORVANE_WERROR="$werror" -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_CXX_FLAGS="-Og" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
elif ! grep -qx "KORVANE_WERROR:BOOL=$werror" "$build/CMakeCache.txt" ||
  ! grep -qx "BUILD_SHARED_LIBS:BOOL=ON" "$build/CMakeCache.txt"; then
  # A folder configured before the options, or with other values.
  cmake "$build" -DKORVANE_WERROR="$werror" -DBUILD_SHARED_LIBS=ON >/dev/null
fi
cmake --build "$build" -j "${KORVANE_JOBS:-$(nproc)}" "$@"
