#!/usr/bin/env bash
# The connections panel: a refresh with about 5,000 sockets open on the host (exec, parse,
# filter, first screen) over a loopback sshd, beside OpenSSH's client on a master
# connection running the same command, at most 1.2x; 12,000 /proc lines and 3,000 ss
# lines each parsed within one 16 ms frame.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/netstat/netstat_bench"
