#!/usr/bin/env bash
# The Kubernetes Logs tab: a full window (10,000 lines of about 50 bytes) searched as one
# keystroke does, plain and by regex, beside grep -F and grep -E over the same lines; the
# search must fit in one 16 ms frame and not lose to grep.
set -euo pipefail
build="$1"
"$build/bench/kubernetes_logs/kubernetes_logs_bench" --benchmark_min_time=1 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
