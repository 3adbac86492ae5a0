#!/usr/bin/env bash
# The relation graph of a namespace with 10,000 pods, 500 Services and their ReplicaSets,
# beside jq matching the same selectors against the same pods' labels; it must not lose to jq.
set -euo pipefail
build="$1"
"$build/bench/kubernetes_relations/kubernetes_relations_bench"
