#!/usr/bin/env bash
# Hosts database at 1,000, 10,000 and 100,000 hosts: open and load, adding and saving
# one host, and the sqlite3 tool on the same SELECTs (load and tool interleaved, so that
# both meet the same machine). Each file is built once, in a scratch folder.
set -euo pipefail
build="$1"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
for n in 1000 10000 100000; do
  echo "-- $n hosts"
  "$build/bench/hosts/hosts_bench" --hosts=$n --db="$files/hosts-$n.db" \
    --benchmark_filter='AddHost|HostSave' --benchmark_min_time=1 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
  "$build/bench/hosts/hosts_bench" --hosts=$n --db="$files/hosts-$n.db" \
    --benchmark_filter='OpenAndLoad|Sqlite3' --benchmark_min_time=1 \
    --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
done
