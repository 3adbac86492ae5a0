#!/usr/bin/env bash
# An editor tab over a loopback sshd: Edit to the first frame of a 5 MiB YAML and a 5 MiB
# one-line JSON beside `sftp -b` getting them (goal: within 2x), and a keystroke at the
# YAML's end to its repaint (goal: within 16 ms).
set -euo pipefail
build="$1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/editor/editor_bench"
