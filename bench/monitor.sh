#!/usr/bin/env bash
# The system monitor on a host with 3,000 mounts: each reading of them over a loopback
# sshd, parsed on the executor and shown, must leave no pass of the UI thread over one
# 16 ms frame.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/monitor/monitor_bench"
