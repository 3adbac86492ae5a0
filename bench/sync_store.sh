#!/usr/bin/env bash
# A 10,000-host snapshot sealed and written to apache's WebDAV and the fake S3 service,
# beside curl -T of its bytes, in the same run.
set -euo pipefail
build="$1"
"$build/bench/sync_store/sync_store_bench" --hosts=10000 --runs=10
