#!/usr/bin/env bash
# Builds the terminal fuzz target with clang's libFuzzer and runs it for a while.
# Usage: run_fuzz.sh OUT_DIR SECONDS [extra libFuzzer flags...]
# A short run is part of the tests; a long one is started by hand, e.g. run_fuzz.sh /tmp/vtfuzz 3600.
# Inputs that once failed live in regressions/ and run first, with the fixtures, as the seed corpus;
# vt.dict gives the mutator whole sequences (synchronized updates, OSC 52, DECRQSS, hyperlinks...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=$1; secs=$2; shift 2
mkdir -p "$out/obj" "$out/corpus"
cxx=clang++-14
launcher=""
command -v ccache >/dev/null && launcher=ccache
flags=(-std=c++2b -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$src" $(pkg-config --cflags icu-uc))
sources=(vt/color_spec vt/grid vt/processor vt/raw_parser vt/reflow vt/row_store vt/selection vt/terminal vt/terminal_csi
         vt/terminal_dcs vt/terminal_margins vt/terminal_osc vt/terminal_sgr base/base64 base/secure)
# The width table is generated, as in the CMake build.
$cxx -std=c++2b -O1 -I"$src" $(pkg-config --cflags icu-uc) "$src/vt/tools/width_table_gen.cpp" \
  -o "$out/width_table_gen" $(pkg-config --libs icu-uc)
"$out/width_table_gen" "$out/width_table.cpp"
$launcher $cxx "${flags[@]}" -c "$out/width_table.cpp" -o "$out/obj/width_table.o"
pids=()
for s in "${sources[@]}"; do
  $launcher $cxx "${flags[@]}" -c "$src/$s.cpp" -o "$out/obj/$(basename "$s").o" &
  pids+=($!)
  if [ ${#pids[@]} -ge 4 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for p in "${pids[@]}"; do wait "$p"; done
$launcher $cxx "${flags[@]}" -c "$here/vt_fuzz.cpp" -o "$out/obj/vt_fuzz.o"
$cxx -fsanitize=fuzzer,address,undefined "$out"/obj/*.o -o "$out/vt_fuzz" $(pkg-config --libs icu-uc) -lfmt
cp "$src"/vt/testdata/*.vt "$src"/vt/fuzz/regressions/* "$out/corpus/" 2>/dev/null || true
cd "$out"
ASAN_OPTIONS=detect_leaks=1 "$out/vt_fuzz" -max_total_time="$secs" -rss_limit_mb=2048 -max_len=65536 \
  -dict="$here/vt.dict" -print_final_stats=1 "$@" corpus
