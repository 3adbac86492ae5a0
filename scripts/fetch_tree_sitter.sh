#!/usr/bin/env bash
# Fetches the pinned tree-sitter runtime and grammars (vendor/tree-sitter/packages.txt) with
# `npm pack` into DEST, checks each tarball's integrity and unpacks its sources, queries and
# licence. No package script runs. Packages already unpacked at the pinned integrity are kept,
# and the tarballs are kept outside the checkout (KORVANE_TREE_SITTER_CACHE), so another build
# folder, or a fresh clone on the same machine, unpacks them without asking the registry.
#   fetch_tree_sitter.sh DEST
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: fetch_tree_sitter.sh DEST}
list="$root/vendor/tree-sitter/packages.txt"
cache="${KORVANE_TREE_SITTER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-tree-sitter}"

# What a folder's stamp holds: the tarball's integrity and the digest of its fix, if any.
stamp_of() { echo "$1 ${2:+$(sha256sum "$root/vendor/tree-sitter/patches/$2" | cut -d' ' -f1)}"; }
# A tarball's digest and a pin's ("sha512-" and base64), both in hex: coreutils alone.
digest_of() { sha512sum "$1" | cut -d' ' -f1; }
pinned_digest() { echo "${1#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n'; }

specs=() folders=() sums=() patches=()
while read -r spec sum folder patch; do
  case "$spec" in '#'* | '') continue ;; esac
  [ "$(cat "$dest/$folder/.integrity" 2>/dev/null || true)" = "$(stamp_of "$sum" "$patch")" ] && continue
  specs+=("$spec") sums+=("$sum") folders+=("$folder") patches+=("$patch")
done <"$list"
[ ${#specs[@]} -eq 0 ] && exit 0

# The tarballs the cache lacks, or holds at another integrity, come from the registry.
mkdir -p "$cache" "$dest"
wanted=() wanted_folders=()
for i in "${!specs[@]}"; do
  tgz="$cache/${folders[$i]}.tgz"
  [ -f "$tgz" ] && [ "$(digest_of "$tgz")" = "$(pinned_digest "${sums[$i]}")" ] && continue
  wanted+=("${specs[$i]}") wanted_folders+=("${folders[$i]}")
done
if [ ${#wanted[@]} -gt 0 ]; then
  command -v npm >/dev/null || { echo "fetch_tree_sitter: npm is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "fetch_tree_sitter: fetching ${#wanted[@]} packages"
  (cd "$work" && npm pack --ignore-scripts --silent --json "${wanted[@]}" >packed.json)
  # npm lists the tarballs in the order asked.
  mapfile -t files < <(python3 -c 'import json,sys; [print(p["filename"]) for p in json.load(open(sys.argv[1]))]' "$work/packed.json")
  [ ${#files[@]} -eq ${#wanted[@]} ] || { echo "fetch_tree_sitter: npm packed ${#files[@]} of ${#wanted[@]}" >&2; exit 1; }
  for i in "${!wanted[@]}"; do mv "$work/${files[$i]}" "$cache/${wanted_folders[$i]}.tgz"; done
fi

for i in "${!specs[@]}"; do
  tgz="$cache/${folders[$i]}.tgz"
  # Checked against the pin, not npm's word; a bad tarball leaves the cache.
  got=$(digest_of "$tgz")
  if [ "$got" != "$(pinned_digest "${sums[$i]}")" ]; then
    rm -f "$tgz"
    echo "fetch_tree_sitter: ${specs[$i]} has sha512 $got, pinned ${sums[$i]}" >&2
    exit 1
  fi
  out="$dest/${folders[$i]}"
  rm -rf "$out"
  mkdir -p "$out"
  tar -xzf "$tgz" -C "$out" --strip-components=1 --no-same-owner --no-same-permissions \
    --exclude='*/prebuilds' --exclude='*/bindings' --exclude='*/node_modules' --exclude='*.wasm'
  # Only what the build reads stays: C sources and headers, queries, licences.
  find "$out" -type f ! \( -name '*.c' -o -name '*.h' -o -name '*.scm' -o -name 'LICENSE*' \) -delete
  if [ -n "${patches[$i]}" ]; then
    patch --quiet --forward -p1 -d "$out" <"$root/vendor/tree-sitter/patches/${patches[$i]}"
  fi
  stamp_of "${sums[$i]}" "${patches[$i]}" >"$out/.integrity"
done
