#!/usr/bin/env bash
# Installs what is missing, builds Korvane and starts it. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target korvane
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "korvane: no display; to start it under a virtual X server run:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $root/build/korvane" >&2
  exit 1
fi
# Leak reports from the desktop's own libraries are not interesting when running by hand.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
exec "$root/build/korvane" "$@"
