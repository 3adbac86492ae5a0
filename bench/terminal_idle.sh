#!/usr/bin/env bash
# An idle window with ten local shell tabs beside ten idle xterm windows (from Debian), in
# the same run under Xvfb with openbox: CPU time and context switches of each side over 60 s
# (all threads of the process; for xterm the ten processes summed), after a settling time;
# then each side's memory a tab by PSS (for Korvane what ten tabs cost beyond one, for xterm
# the ten processes' PSS shared out).
# Usage: bench/terminal_idle.sh BUILD_DIR [SECONDS] [TABS]
set -euo pipefail
bin=$(cd "$1" && pwd)/bench/terminal_view
seconds=${2:-60}
tabs=${3:-10}
if [ -z "${KORVANE_IN_XVFB:-}" ]; then
  KORVANE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
home=$(mktemp -d)
export HOME=$home SHELL=/bin/bash
command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & wm=$!; }
pids=()
cleanup() { kill "${pids[@]}" ${wm:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# PIDS...: "<cpu ticks>" summed over the processes (their threads included), then a line
# "<tid> <context switches>" per thread.
sample() {
  local cpu=0 p t
  for p in "$@"; do
    read -r -a f < <(sed 's/^.*) //' "/proc/$p/stat")
    cpu=$((cpu + f[11] + f[12]))
  done
  echo "$cpu"
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      echo "${t##*/} $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status" 2>/dev/null)"
    done
  done
}
pss() {  # PIDS...: their proportional set size summed, in KiB
  local sum=0 p
  for p in "$@"; do sum=$((sum + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup"))); done
  echo "$sum"
}
# The switches of the threads that lived through both samples (one that ends takes its count along).
report() {  # LABEL BEFORE AFTER
  local c0 c1 cs
  c0=$(head -1 <<<"$2"); c1=$(head -1 <<<"$3")
  cs=$(awk 'NR == FNR { if (FNR > 1) was[$1] = $2; next } FNR > 1 && ($1 in was) { s += $2 - was[$1] } END { print s + 0 }' \
    <(echo "$2") <(echo "$3"))
  printf '%-8s %2d windows/tabs, %d s: CPU %6.3f s, %7d context switches (%.1f a second)\n' "$1" "$tabs" "$seconds" \
    "$(echo "($c1 - $c0) / $ticks" | bc -l)" "$cs" "$(echo "$cs / $seconds" | bc -l)"
}

"$bin/terminal_e2e_bench" idle "$tabs" korvane-idle >/dev/null 2>&1 & kpid=$!; pids+=("$kpid")
xpids=()
if command -v xterm >/dev/null; then
  for i in $(seq "$tabs"); do xterm -geometry 80x24 >/dev/null 2>&1 & xpids+=("$!"); pids+=("$!"); done
else
  echo "xterm: not installed"
fi
sleep 5  # shells started, first frames drawn
k0=$(sample "$kpid"); x0=$( [ ${#xpids[@]} -gt 0 ] && sample "${xpids[@]}" || echo 0)
sleep "$seconds"
k1=$(sample "$kpid"); x1=$( [ ${#xpids[@]} -gt 0 ] && sample "${xpids[@]}" || echo 0)
echo "korvane threads: $(ls /proc/$kpid/task | wc -l)"
report korvane "$k0" "$k1"
[ ${#xpids[@]} -gt 0 ] && report xterm "$x0" "$x1"
k_tabs=$(pss "$kpid")
x_all=$( [ ${#xpids[@]} -gt 0 ] && pss "${xpids[@]}" || echo 0)
# One tab alone, so that the two Korvane processes do not share out their pages.
kill "$kpid"; wait "$kpid" 2>/dev/null || true
"$bin/terminal_e2e_bench" idle 1 korvane-one >/dev/null 2>&1 & one=$!; pids+=("$one")
sleep 5
k_one=$(pss "$one")
printf 'korvane  memory a tab: %.1f MiB (PSS %d KiB with %d tabs, %d KiB with one)\n' \
  "$(echo "($k_tabs - $k_one) / ($tabs - 1) / 1024" | bc -l)" "$k_tabs" "$tabs" "$k_one"
[ ${#xpids[@]} -gt 0 ] && printf 'xterm    memory a window: %.1f MiB (PSS %d KiB for %d windows)\n' \
  "$(echo "$x_all / $tabs / 1024" | bc -l)" "$x_all" "$tabs"
