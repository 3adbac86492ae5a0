#!/usr/bin/env bash
# The OpenSSH config import of 10,000 hosts against ssh -G resolving 30 of them; the run
# first checks that both give the same answers for those 30.
set -euo pipefail
build="$1"
"$build/bench/host_import/host_import_bench" --hosts=10000 --benchmark_min_time=1 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
