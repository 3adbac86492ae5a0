#!/usr/bin/env bash
# Three devices of 10,000 hosts and 2,000 passwords syncing through apache's WebDAV: the
# first round beside curl uploading the same device file, a round with no change (its
# requests, keychain reads and time on the UI thread) and a round after one edit.
set -euo pipefail
build="$1"
"$build/bench/hosts_sync/hosts_sync_bench" --hosts=10000 --secrets=2000
