#!/usr/bin/env bash
# Installs what is missing, builds the Release program (no sanitizers; only the program and the
# command) into build-release/ (scripts/release.sh, the configuration CI builds too) and starts
# it. Arguments go to the program. The tests keep using the sanitizer build in build/
# (scripts/build.sh, scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KORVANE_RELEASE_DIR:-$root/build-release}"
"$root/scripts/setup.sh"
"$root/scripts/release.sh" --target korvane korvane-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "korvane: no display; to start it under a virtual X server run:" >&2
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $build/korvane" >&2
  exit 1
fi
exec "$build/korvane" "$@"
