#!/usr/bin/env bash
# A local folder of 100,000 files in a file pane: the first frame with rows, re-sorts, the
# hidden toggle and a scroll end to end, beside `ls -l` of the same folder (same run).
set -euo pipefail
build="$1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/explorer/explorer_bench" --files=100000 \
  --benchmark_min_time=1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
# A find of *.log in 2,000 folders and 50,000 files on a loopback sshd, beside ssh running find.
"$build/bench/explorer/explorer_find_bench"
# A remote folder of 100,000 files on a loopback sshd in an SFTP tab: the first frame with
# rows, re-sorts, the hidden toggle and the longest stall, beside `sftp -b` running `ls -l`
# (in turn with ours), and the whole session's memory peak beside sftp's.
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/explorer/explorer_remote_bench" --files=100000
