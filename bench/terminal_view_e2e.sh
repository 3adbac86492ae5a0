#!/usr/bin/env bash
# The terminal view in a window under Xvfb beside alacritty and xterm (from Debian), in the
# same run: `cat` of each 32 MiB payload until the shell has exited and the last frame is
# drawn (whole processes for the peers), and key-to-echo latency (XTEST key until the
# echoed glyph's pixels change, median of 200 keys). A peer that is not installed is skipped.
# Usage: bench/terminal_view_e2e.sh BUILD_DIR [PAYLOAD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)/bench/terminal_view
payloads=${2:-/tmp/vt-payloads}
anchors=${KORVANE_VT_ANCHORS:-$here/../../shared/anchors/vt}
[ -d "$anchors" ] || anchors=$here/../../../shared/anchors/vt
if [ ! -f "$payloads/scrolling.vt" ]; then python3 "$anchors/gen_payloads.py" "$payloads" 32; fi
if [ -z "${KORVANE_IN_XVFB:-}" ]; then
  KORVANE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
font=(-fa "DejaVu Sans Mono" -fs 10)
peer_cat() {  # NAME COMMAND...: the whole process, in seconds
  local name=$1; shift
  command -v "$1" >/dev/null || { echo "$name: not installed"; return; }
  local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N)
  printf '%-10s %-22s %6.3f s\n' "$name" "$(basename "$file")" "$(echo "($t1 - $t0) / 1000000000" | bc -l)"
}
only=${KORVANE_E2E_ONLY:-}  # "cat" or "echo": one half only
echo "-- cat of each payload, 200 x 60 window"
[ "$only" = echo ] || for file in "$payloads"/*.vt; do
  "$bin/terminal_e2e_bench" cat "$file" | while read -r f s; do printf '%-10s %-22s %6.3f s\n' korvane "$(basename "$f")" "$s"; done
  peer_cat alacritty alacritty -o window.dimensions.columns=200 -o window.dimensions.lines=60 -e cat "$file"
  peer_cat xterm xterm "${font[@]}" -geometry 200x60 -e cat "$file"
done
[ "$only" = cat ] && exit 0
echo "-- key to echo"
probe() {  # LABEL TITLE COMMAND...
  local label=$1 title=$2; shift 2
  command -v "$1" >/dev/null || { echo "$label: not installed"; return; }
  "$@" >/dev/null 2>&1 & local pid=$!
  "$bin/key_echo_probe" "$title" "$label" 200 || echo "$label: no result"
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
}
probe korvane korvane-echo "$bin/terminal_e2e_bench" echo korvane-echo
probe alacritty alacritty-echo alacritty -t alacritty-echo -o window.dimensions.columns=200 -o window.dimensions.lines=60 -e cat
probe xterm xterm-echo xterm "${font[@]}" -T xterm-echo -geometry 200x60 -e cat
