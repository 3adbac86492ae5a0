#!/usr/bin/env bash
# Frame time of the terminal grid drawn offscreen (full grid changing, one row changing).
# Usage: bench/terminal_view.sh BUILD_DIR
set -euo pipefail
QT_QPA_PLATFORM=offscreen "$1/bench/terminal_view/terminal_view_bench"
