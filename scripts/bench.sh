#!/usr/bin/env bash
# Builds the benchmarks and the program they start in Release into build-release/ (scripts/release.sh,
# the configuration scripts/run.sh builds too) and runs those named (all by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --bench
build="${KORVANE_RELEASE_DIR:-$root/build-release}"
"$root/scripts/release.sh" --target korvane korvane-cli bench/all
for b in "$root"/bench/*.sh; do
  name=$(basename "$b" .sh)
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
    echo "== $name"
    bash "$b" "$build"
  fi
done
