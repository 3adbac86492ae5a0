#!/usr/bin/env bash
# The code editor on a 5 MiB YAML and a 5 MiB one-line JSON: the text set to its first
# highlighted frame, a keystroke to its repaint, and the worker's parse beside them.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/code_editor/code_editor_bench"
