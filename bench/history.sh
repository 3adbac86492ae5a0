#!/usr/bin/env bash
# The history tool: a 512 KiB bash and zsh history read into a snapshot, and 100,000
# commands filtered by two words as each draw does, beside grep -iF w1 | grep -iF w2 over
# the same commands; the filter must fit in one 16 ms frame and not lose to the greps.
set -euo pipefail
build="$1"
"$build/bench/history/history_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
