/*
 * Builds the shell command for one GPU reading by joining three literal pieces around the time
 * limit in seconds and the list of query columns. The pieces are parts of one single-quoted sh -c
 * script, so they work only in this order, and neither they nor the inserted values may contain a
 * single quote.
 */
#include "gpu/probe_command.h"

namespace korvane::gpu {
namespace {

// The script prints one "@@name" section per tool run, each closed by "@@status N", and
// the owners of the processes the tools named under "@@ps".
constexpr std::string_view kBeforeLimit =
    R"GPU(sh -c 'export LC_ALL=C; PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"; if test -r /proc/uptime; then read -r up rest < /proc/uptime; echo @@uptime; echo "$up"; fi; t=; if command -v timeout >/dev/null 2>&1; then t="timeout -s KILL )GPU";
// $t stays unquoted in the script so that it splits into timeout and its arguments, or vanishes
// when the host has no timeout.
constexpr std::string_view kBeforeFields =
    R"GPU("; fi; pids=; if command -v nvidia-smi >/dev/null 2>&1; then out=$($t nvidia-smi --query-gpu=)GPU";
// PIDs gather as ",12,34". The numeric test drops headings and 0, and ${pids#,} removes the
// leading comma for ps.
constexpr std::string_view kAfterFields =
    R"GPU( --format=csv,noheader,nounits 2>&1); s=$?; echo @@nvidia; printf "%s\n" "$out"; echo "@@status $s"; if test $s = 0; then out=$($t nvidia-smi --query-compute-apps=gpu_uuid,pid,used_memory,process_name --format=csv,noheader,nounits 2>&1); s=$?; echo @@nvidia-apps; printf "%s\n" "$out"; echo "@@status $s"; for p in $(printf "%s\n" "$out" | cut -s -d, -f2); do if test "$p" -gt 0 2>/dev/null; then pids="$pids,$p"; fi; done; fi; fi; if command -v npu-smi >/dev/null 2>&1; then out=$($t npu-smi info 2>&1); s=$?; echo @@npu; printf "%s\n" "$out"; echo "@@status $s"; for p in $(printf "%s\n" "$out" | cut -s -d"|" -f3); do if test "$p" -gt 0 2>/dev/null; then pids="$pids,$p"; fi; done; fi; if test -n "$pids"; then echo @@ps; ps -o pid=,user:32=,args= -p "${pids#,}" 2>/dev/null; fi; echo @@end')GPU";

}  // namespace

std::string gpu_probe_command() {
  std::string command;
  command.reserve(1300);
  command.append(kBeforeLimit);
  command.append(std::to_string(kGpuToolTimeLimitSeconds));
  command.append(kBeforeFields);
  command.append(kGpuQueryFields);
  command.append(kAfterFields);
  return command;
}

}  // namespace korvane::gpu
