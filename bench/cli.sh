#!/usr/bin/env bash
# `korvane exec` of `head -c 256M /dev/zero` beside `ssh` on the same loopback sshd and cipher.
# $1: the Release build folder; then --cipher=NAME for another cipher than aes256-gcm.
set -euo pipefail
"$1/bench/cli/cli_exec_bench" "$1/korvane-cli" "${@:2}"
