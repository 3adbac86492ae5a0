#!/usr/bin/env bash
# Port forwarding on a loopback sshd: 1 GiB through -L and 1,000 HTTP requests through
# SOCKS, beside OpenSSH's `ssh -N -L` and `ssh -N -D`.
# $1: the Release build folder.
set -euo pipefail
"$1/bench/forward/forward_bench"
