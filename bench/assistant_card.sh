#!/usr/bin/env bash
# A tool call's card for a command of 3.5 MB on one line, unfolded: made, laid out and drawn
# as the message list makes it again when the call is unfolded, declined or its tab comes
# back. Goal: well within a frame (16 ms) waiting and declined alike.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/assistant_card/assistant_card_bench" --benchmark_min_time=1 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
