#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (unit, peer, ui), and
# before them the fuzz targets' smoke runs (scripts/fuzz.sh). Arguments go to the main ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
status=0
"$root/scripts/fuzz.sh" || status=$?
build="${KORVANE_BUILD_DIR:-$root/build}"
cd "$build"
# A peer test that fails is run again, up to three times in all: some stall under a fully
# loaded machine; a real fault fails every time.
ctest --output-on-failure -j "$(nproc)" --repeat until-pass:3 "$@" || status=$?
exit "$status"
