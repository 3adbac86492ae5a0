#!/usr/bin/env bash
# The processes tool over a 5,000-line answer: parsed, filtered and sorted, and a refresh
# with its first screen of cards drawn, which must stay within one 16 ms frame; a reading's
# cost to the UI thread with its parse on the executor (under 2 ms), beside the parse on it.
set -euo pipefail
build="$1"
"$build/bench/processes/processes_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
