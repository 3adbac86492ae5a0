#!/usr/bin/env bash
# Installs what is missing, builds the Release program (no sanitizers; only the program) into
# build-release/ and starts it. Arguments go to the program. The tests keep using the
# sanitizer build in build/ (scripts/build.sh, scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANE_RELEASE_DIR:-$root/build-release}"
"$root/scripts/setup.sh"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_SANITIZE=OFF \
    >/dev/null
fi
cmake --build "$build" -j "${KORVANE_JOBS:-$(nproc)}" --target korvane korvane-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "korvane: no display; to start it under a virtual X server run:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $build/korvane" >&2
  exit 1
fi
exec "$build/korvane" "$@"
