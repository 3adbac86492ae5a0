#!/usr/bin/env bash
# The Docker tool over a listing just under 1 MiB (1,000 containers, 1,500 images): parsed
# and joined, beside jq over the same lines. Within one 16 ms frame and no slower than jq.
set -euo pipefail
build="$1"
"$build/bench/docker/docker_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
