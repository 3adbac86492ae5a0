#!/usr/bin/env bash
# An import of 5,000 rows into a database of 10,000 hosts beside sqlite3 inserting the same
# rows in one transaction, and the saved marks of 20,000 rows.
set -euo pipefail
build="$1"
"$build/bench/host_import_apply/host_import_apply_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
