#!/usr/bin/env bash
# The Kubernetes panel with 5,000 pods (50 pages) through a loopback sshd, kubectl and the
# fake API server: decode and parse beside `jq length` on the same JSON, no slower; the
# load beside `kubectl get pods -A -o json | jq length` over ssh -S; no UI-thread pass,
# nor a search of 100,000 rows, above one 16 ms frame.
set -euo pipefail
build="$1"
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$build/bench/kubernetes/kubernetes_bench"
