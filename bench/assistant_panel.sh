#!/usr/bin/env bash
# A 3 MB answer streaming into the whole assistant panel (a real session on its own thread,
# the panel's own step and rendering), at 1 MB/s and all at once, beside a plain text edit
# given the same deltas the same way.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/assistant_panel/assistant_panel_bench"
