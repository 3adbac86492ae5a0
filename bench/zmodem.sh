#!/usr/bin/env bash
# A 100 MB ZMODEM download and upload over the loopback SSH terminal, beside sz piped
# straight into rz through socat in the same run. $1: the Release build folder.
# The files go to TMPDIR (a RAM folder such as /dev/shm keeps the disk out of the figures).
set -euo pipefail
"$1/bench/zmodem/zmodem_bench"
