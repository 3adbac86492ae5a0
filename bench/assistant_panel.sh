#!/usr/bin/env bash
# An answer of 100k tokens (400 KB of Markdown) streaming into the assistant's answer row,
# 16 tokens a tick, each tick applied and drawn offscreen, beside a plain text edit fed the
# same and a text browser given the whole text each tick.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/assistant_panel/assistant_panel_bench"
