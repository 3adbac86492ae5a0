#!/usr/bin/env bash
# Builds the benchmarks in Release into build-release/ and runs those named (all by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --bench
build="$root/build-release"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=ON -DKORVANE_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "${KORVANE_JOBS:-$(nproc)}"
for b in "$root"/bench/*.sh; do
  name=$(basename "$b" .sh)
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
    echo "== $name"
    bash "$b" "$build"
  fi
done
