#!/usr/bin/env bash
# Hosts database: open and load of 10,000 hosts, one host save, and the sqlite3 tool on the same SELECTs.
set -euo pipefail
build="$1"
"$build/bench/hosts/hosts_bench" --benchmark_min_time=1
