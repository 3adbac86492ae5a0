#!/usr/bin/env bash
# The processes, sockets and Docker panels' refreshes as the host pays for them (sshd's
# CPU and the bytes it sends, with Docker the time of a run), beside ps aux, ss -tanp and
# the four Docker listings typed by hand on the same connection: goals 1.5x CPU and 1.2x
# bytes for the processes, Docker 1.1x; medians of five rounds' ratios.
set -euo pipefail
"$1/bench/host_cost/host_cost_bench"
