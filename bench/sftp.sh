#!/usr/bin/env bash
# SFTP transfer rates and CPU per GB on a loopback sshd, this program beside OpenSSH's sftp.
# $1: the Release build folder. SFTP_BENCH_SCALE divides the sizes (1: the full rows).
set -euo pipefail
"$1/bench/sftp/sftp_bench" --scale="${SFTP_BENCH_SCALE:-1}"
