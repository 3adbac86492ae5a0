#!/usr/bin/env bash
# `korvane exec` of `head -c 256M /dev/zero` beside `ssh` on the same loopback sshd.
# $1: the Release build folder.
set -euo pipefail
"$1/bench/cli/cli_exec_bench" "$1/korvane-cli"
