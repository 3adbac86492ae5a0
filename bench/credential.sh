#!/usr/bin/env bash
# Credentials: an RSA-4096 key generated and then encrypted with a passphrase (bcrypt,
# 16 rounds) through the credential form, beside ssh-keygen -t rsa -b 4096 -N, and the
# UI thread's longest stall meanwhile (goal: 16 ms).
set -euo pipefail
build="$1"
QT_QPA_PLATFORM=offscreen "$build/bench/credential/credential_bench"
