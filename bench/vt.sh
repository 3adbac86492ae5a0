#!/usr/bin/env bash
# Our terminal engine beside the reference engines (libvterm, alacritty's) on the same payloads.
# Usage: bench/vt.sh BUILD_DIR   (scripts/bench.sh passes its Release build folder)
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
anchors=${KORVANE_VT_ANCHORS:-}
for d in "$root/../shared/anchors/vt"; do
  [ -z "$anchors" ] && [ -f "$d/run.sh" ] && anchors=$d
done
payloads=${KORVANE_VT_PAYLOADS:-/tmp/vt-payloads}
mib=${KORVANE_VT_MIB:-32}
[ -f "$payloads/scrolling.vt" ] || python3 "${anchors:-$root/bench/vt}/gen_payloads.py" "$payloads" "$mib"
ours=$(mktemp)
theirs=$(mktemp)
trap 'rm -f "$ours" "$theirs"' EXIT
for p in "$payloads"/*.vt; do
  echo "korvane   $("$build/bench/vt/vt_bench" "$p")" >>"$ours"
done
if [ -n "$anchors" ]; then
  bash "$anchors/run.sh" "$payloads" "$mib" >"$theirs"
else
  echo "(reference engines not found; set KORVANE_VT_ANCHORS)" >"$theirs"
fi
for p in "$payloads"/*.vt; do
  grep -h -F -- "$p " "$ours" "$theirs" || true
done
grep -v -F -- ".vt " "$theirs" || true
"$build/bench/vt/vt_bench" --memory
"$build/bench/vt/vt_bench" --fill
