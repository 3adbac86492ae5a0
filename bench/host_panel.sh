#!/usr/bin/env bash
# The hosts panel over 10,000 hosts in 200 groups: the tree at start, a search, one host
# changed, and the sqlite3 tool reading the same rows (interleaved, on the same machine);
# then the search alone over 100,000 hosts, which must stay within one 16 ms frame.
set -euo pipefail
build="$1"
"$build/bench/host_panel/host_panel_bench" --hosts=10000 --benchmark_min_time=1 \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
"$build/bench/host_panel/host_panel_bench" --hosts=100000 --benchmark_filter=BM_PanelSearch --benchmark_min_time=1 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
