#!/usr/bin/env bash
# SSH connect-and-login time on a loopback sshd, this library beside OpenSSH's client.
# $1: the Release build folder.
set -euo pipefail
"$1/bench/ssh/ssh_connect_bench" --benchmark_counters_tabular=true
# A 100 MiB cat through our SSH terminal into the engine, beside `ssh -tt ... cat`.
"$1/bench/ssh/ssh_terminal_cat_bench"
# Bulk bytes through one session channel each way, beside `ssh -T`.
"$1/bench/ssh/ssh_channel_bench"
