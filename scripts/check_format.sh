#!/usr/bin/env bash
# Checks that the C++ files are laid out as clang-format (.clang-format at the root) lays
# them out, and names those that are not. On main itself (a clean clone, as in CI) every file
# of the tree, so that no file that escaped a check stays unformatted; on a branch, the files
# its commits since it left main and the working tree touch. KORVANE_FORMAT_BASE names another
# commit to compare with. Whole files, not changed lines: a file is formatted when it is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check_format.sh: no git checkout, so no change to check"
  exit 0
fi

# Another major version lays some lines out otherwise; Debian 12's is the house's.
clang_format=""
for candidate in "${KORVANE_CLANG_FORMAT:-}" clang-format-14 clang-format; do
  [ -n "$candidate" ] && command -v "$candidate" >/dev/null && { clang_format=$candidate; break; }
done
if [ -z "$clang_format" ]; then
  echo "check_format.sh: clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi

# The commit the change starts from; empty in a clone of one commit (the working tree only).
base_of_change() {
  if [ -n "${KORVANE_FORMAT_BASE:-}" ]; then
    git rev-parse --verify -q "$KORVANE_FORMAT_BASE^{commit}" || {
      echo "check_format.sh: KORVANE_FORMAT_BASE=$KORVANE_FORMAT_BASE names no commit" >&2
      return 1
    }
    return 0
  fi
  local head fork main
  head=$(git rev-parse HEAD)
  for main in main origin/main; do
    fork=$(git merge-base HEAD "$main" 2>/dev/null) || continue
    [ "$fork" != "$head" ] && { echo "$fork"; return 0; }
    break
  done
  # On main: no base, the whole tree.
}

base=$(base_of_change)
mapfile -t files < <({
  if [ -n "$base" ]; then git diff --name-only --diff-filter=ACMR "$base" --; else git ls-files; fi
  git ls-files --others --exclude-standard
} | grep -E '\.(h|hpp|cc|cpp|cxx)$' | grep -v '^vendor/' | sort -u)
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -eq 0 ] && exit 0

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${existing[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" --dry-run -Werror 2>"$log" || status=$?
[ "$status" -eq 0 ] && exit 0

mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" | sort -u)
if [ ${#unformatted[@]} -eq 0 ]; then
  cat "$log" >&2
  echo "check_format.sh: $clang_format failed" >&2
  exit 1
fi
{
  echo "check_format.sh: ${#unformatted[@]} file(s) are not as clang-format lays them out:"
  printf '  %s\n' "${unformatted[@]}"
  echo "Format them with: $clang_format -i ${unformatted[*]}"
} >&2
exit 1
