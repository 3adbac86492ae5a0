#!/usr/bin/env bash
# Configures build-release/, the one Release configuration that scripts/run.sh, scripts/bench.sh
# and scripts/test.sh share (no sanitizers, no precompiled headers, one unit per source, the
# benchmarks), and builds in it what the arguments name (they go to the build step, e.g.
# --target korvane korvane-cli). A folder configured with other flags is configured again, so
# that none of the three rebuilds it for another.
#
# One unit per source and no precompiled headers: what a source does not include, the build
# refuses, for the program as for the benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANE_RELEASE_DIR:-$root/build-release}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_SANITIZE=OFF -DKORVANE_PCH=OFF -DKORVANE_UNITY_BATCH=0
  -DKORVANE_TESTS=ON -DKORVANE_BENCH=ON -DKORVANE_WERROR=ON)
stamp="$build/korvane-release-flags"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${flags[*]}" ]; then
  cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
  echo "${flags[*]}" >"$stamp"
fi
cmake --build "$build" -j "${KORVANE_JOBS:-$(nproc)}" "$@"
