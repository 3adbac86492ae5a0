#!/usr/bin/env bash
# Fetches the pinned tree-sitter runtime and grammars (vendor/tree-sitter/packages.txt) with
# `npm pack` into DEST, checks each tarball's integrity and unpacks its sources, queries and
# licence. No package script runs. Packages already unpacked at the pinned integrity are kept,
# so a second run asks the registry nothing.
#   fetch_tree_sitter.sh DEST
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:?usage: fetch_tree_sitter.sh DEST}
list="$root/vendor/tree-sitter/packages.txt"

# What a folder's stamp holds: the tarball's integrity and the digest of its fix, if any.
stamp_of() { echo "$1 ${2:+$(sha256sum "$root/vendor/tree-sitter/patches/$2" | cut -d' ' -f1)}"; }

specs=() folders=() sums=() patches=()
while read -r spec sum folder patch; do
  case "$spec" in '#'* | '') continue ;; esac
  [ "$(cat "$dest/$folder/.integrity" 2>/dev/null || true)" = "$(stamp_of "$sum" "$patch")" ] && continue
  specs+=("$spec") sums+=("$sum") folders+=("$folder") patches+=("$patch")
done <"$list"
[ ${#specs[@]} -eq 0 ] && exit 0

command -v npm >/dev/null || { echo "fetch_tree_sitter: npm is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "fetch_tree_sitter: fetching ${#specs[@]} packages"
(cd "$work" && npm pack --ignore-scripts --silent --json "${specs[@]}" >packed.json)
# npm lists the tarballs in the order asked; each is checked against the pin, not npm's word.
mapfile -t files < <(python3 -c 'import json,sys; [print(p["filename"]) for p in json.load(open(sys.argv[1]))]' "$work/packed.json")
[ ${#files[@]} -eq ${#specs[@]} ] || { echo "fetch_tree_sitter: npm packed ${#files[@]} of ${#specs[@]}" >&2; exit 1; }
for i in "${!specs[@]}"; do
  tgz="$work/${files[$i]}"
  got=$(python3 -c 'import base64,hashlib,sys; print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$tgz")
  if [ "$got" != "${sums[$i]}" ]; then
    echo "fetch_tree_sitter: ${specs[$i]} has integrity $got, pinned ${sums[$i]}" >&2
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
