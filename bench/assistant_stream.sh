#!/usr/bin/env bash
# 50 MB of Chat Completions deltas over loopback from the fake model service: this program's
# HTTP client, event framing and decoder beside `curl -sN` to /dev/null in the same run;
# at most 1.5x curl's time. $1: the Release build folder. ASSISTANT_BENCH_SCALE divides the size.
set -euo pipefail
"$1/bench/assistant_stream/assistant_stream_bench" --scale="${ASSISTANT_BENCH_SCALE:-1}"
