#!/usr/bin/env bash
# A 512 MiB update file over TLS from lighttpd on loopback: this program's download and
# verification beside `curl -s -o` and `sha256sum` in the same run; at most 1.25x their time.
# $1: the Release build folder. UPDATE_BENCH_SCALE divides the size (1: the full file).
set -euo pipefail
"$1/bench/update_download/update_download_bench" --scale="${UPDATE_BENCH_SCALE:-1}"
