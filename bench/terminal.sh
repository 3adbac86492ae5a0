#!/usr/bin/env bash
# A local shell's cat of each payload through a pty into the terminal engine (snapshots every
# 16 ms), beside the engine alone and beside cat into /dev/null through a pty; then memory.
# Usage: bench/terminal.sh BUILD_DIR   (scripts/bench.sh passes its Release build folder)
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
anchors=""
[ -f "$root/../shared/anchors/vt/gen_payloads.py" ] && anchors="$root/../shared/anchors/vt"
payloads=${KORVANE_VT_PAYLOADS:-/tmp/vt-payloads}
mib=${KORVANE_VT_MIB:-32}
[ -f "$payloads/scrolling.vt" ] || python3 "${anchors:-$root/bench/vt}/gen_payloads.py" "$payloads" "$mib"
for p in "$payloads"/*.vt; do
  "$build/bench/terminal/terminal_bench" "$p"
  bytes=$(stat -c %s "$p")
  start=$(date +%s.%N)
  script -qc "cat '$p'" /dev/null >/dev/null
  end=$(date +%s.%N)
  python3 -c "import sys; b,s=float(sys.argv[1]),float(sys.argv[3])-float(sys.argv[2]); print(f'{sys.argv[4]} cat through a pty into /dev/null {b/s/1e6:.1f} MB/s ({s:.3f} s)')" \
    "$bytes" "$start" "$end" "$p"
done
"$build/bench/terminal/terminal_bench" --memory
