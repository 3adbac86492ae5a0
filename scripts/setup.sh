#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Korvane needs.
# Quiet and quick when everything is present; safe to run again.
# With --bench it also installs what the benchmarks run beside ours (scripts/deps/bench/).
# Then it fetches the pinned tree-sitter packages into the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

lists=("$root"/scripts/deps/*.txt)
[ "${1:-}" = "--bench" ] && lists+=("$root"/scripts/deps/bench/*.txt)
wanted=$(grep -h -v -E '^\s*(#|$)' "${lists[@]}" | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
# npm fetches the tree-sitter packages; a machine whose Node.js brings it needs no other.
command -v npm >/dev/null || missing+=(npm)
fetch_tree_sitter() { "$root/scripts/fetch_tree_sitter.sh" "${KORVANE_BUILD_DIR:-$root/build}/vendor/tree-sitter"; }
[ ${#missing[@]} -eq 0 ] && { fetch_tree_sitter; exit 0; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "korvane setup: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# Services that the packages would start are not wanted: tests start their own on loopback.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod +x "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fetch_tree_sitter
