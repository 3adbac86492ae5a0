#!/usr/bin/env bash
# The program from its start to its first frame that is not one flat colour and to its first
# frame that holds 90 % of the picture it settles on, with 10,000 saved hosts and with none,
# beside xterm and alacritty started the same way under the same Xvfb, in turn: once without
# a session bus and once on a private one where an unlocked keyring already runs.
set -euo pipefail
build="$1"
"$build/bench/first_frame/first_frame_bench" --program="$build/korvane" --hosts=10000,0 --rounds=7
