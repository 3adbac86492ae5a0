#!/usr/bin/env bash
# The processes and sockets panels' refreshes as the host pays for them (sshd's CPU and
# the bytes it sends), beside ps aux and ss -tanp on the same connection: goals 1.5x CPU
# and 1.2x bytes, medians of five rounds' ratios.
set -euo pipefail
"$1/bench/host_cost/host_cost_bench"
