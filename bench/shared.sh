#!/usr/bin/env bash
# Shared widgets: a table of 100,000 rows built, shown and scrolled end to end, beside a QTableWidget.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/shared/shared_bench"
