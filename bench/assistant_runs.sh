#!/usr/bin/env bash
# The assistant's background command `head -c 200M /dev/zero` on a channel of an SSH
# terminal's connection, beside `ssh host 'head -c 200M /dev/zero' > /dev/null`.
# $1: the Release build folder.
set -euo pipefail
"$1/bench/assistant_runs/assistant_runs_bench"
