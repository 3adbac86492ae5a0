#!/usr/bin/env bash
# The processes tool over a 5,000-line answer: parsed, filtered and sorted, and a refresh
# with its first screen of cards drawn, which must stay within one 16 ms frame.
set -euo pipefail
build="$1"
"$build/bench/processes/processes_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
