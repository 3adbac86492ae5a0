#!/usr/bin/env bash
# The program from its start to its window on the screen with 10,000 saved hosts, and its
# memory then, beside xterm and alacritty started the same way under the same Xvfb.
set -euo pipefail
build="$1"
"$build/bench/startup/startup_bench" --program="$build/korvane" --hosts=10000 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
