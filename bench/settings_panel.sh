#!/usr/bin/env bash
# The settings tab over 10,000 hosts: the first frame, a search keystroke, a flipped
# setting, the Highlighting and Keyboard shortcuts pages opened and a letter typed into a
# rule, each within one 16 ms frame; a keystroke in a bound input against one dd conv=fsync
# write of the same file (interleaved, on the same machine): under a tenth of it. The General
# and About pages within a frame; the app lock's hash at most 1.2x the argon2 program (package
# argon2) and the UI thread's longest stall while it runs ("stall_ms") under 16 ms. The
# Terminal and SFTP pages shown first within the same frame; a 24-megapixel JPEG decoded
# for the background preview within 1.5x of djpeg on the same file, and each slider step
# over it under 2 ms of the UI thread. Then the first frame again with the kit's style sheet
# applied, as the program runs: in a process of its own, since the sheet styles everything.
set -euo pipefail
build="$1"
"$build/bench/settings_panel/settings_panel_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
"$build/bench/settings_panel/settings_panel_bench" --kit_style --benchmark_filter='^BM_FirstFrame/' \
  --benchmark_min_time=1 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
