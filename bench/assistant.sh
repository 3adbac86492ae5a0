#!/usr/bin/env bash
# Saving a turn of 30 steps (61 messages) into a conversation of 200, beside the sqlite3
# tool running the same statements in one transaction, interleaved so that both meet the
# same machine. The window waits on the store's lock for as long as a save takes.
# Then the risk check of a command of 4 MiB, the most an answer holds (chains of launchers,
# many words, many segments), and its kinds: the time a call takes to be judged at worst.
set -euo pipefail
build="$1"
"$build/bench/assistant/assistant_bench" --benchmark_min_time=1 --benchmark_repetitions=8 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
