#!/usr/bin/env bash
# Host editor with 10,000 hosts in 200 groups: opening Edit host, showing Jump hosts and
# filtering the add-jump picker, each against a 16 ms frame.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/host_editor/host_editor_bench"
