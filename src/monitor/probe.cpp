/*
 * Builds the shell command that reads a Linux host's figures from /proc, parses what it prints and
 * turns two samples into loads and rates. The output is cut into "@@" sections, and the section
 * readers fill one MonitorSample, skipping lines they can't read; an answer without the "cpu"
 * total is unsupported as a whole. The kernel's CPU and network counters are running totals, so
 * derive_monitor_reading needs an earlier sample, which the caller keeps: nothing here holds state
 * between calls.
 */
#include "monitor/probe.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include "base/unicode.h"
#include "terminal/remote_exec.h"
#include "tool_panel/script_format.h"

namespace korvane::monitor {
namespace {

using tool_panel::first_section_line;
using tool_panel::ScriptSections;

// The whole text must be a number: "12x", "-1", an empty text and a value beyond 64 bits give
// nothing. from_chars takes no leading plus sign, so one is removed first.
std::optional<std::uint64_t> read_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Null means the section was not printed, which differs from a section without lines. The pointer
// is into `sections` and lives no longer than it.
const std::vector<std::string>* lines_of(const ScriptSections& sections, std::string_view name) {
  const auto found = sections.find(std::string(name));
  return found == sections.end() ? nullptr : &found->second;
}

void read_cpu(const std::vector<std::string>& lines, MonitorSample& sample, bool& has_total) {
  for (const auto& line : lines) {
    const auto fields = base::split_unicode_white(line);
    if (fields.empty()) continue;
    std::vector<std::uint64_t> values;
    // Stops after eight values: the two that follow, guest and guest_nice, are already counted in
    // user and nice and would count twice.
    for (std::size_t i = 1; i < fields.size() && i <= 8; ++i)
      if (auto v = read_u64(fields[i])) values.push_back(*v);
    // Idle is the fourth value, so a shorter line gives no load.
    if (values.size() < 4) continue;
    CpuCounters c;
    // The columns are user, nice, system, idle, iowait, irq, softirq and steal. Waiting for I/O
    // counts as idle; "cpu 1 2 3 4" gives busy 6 and idle 4.
    c.busy = values[0] + values[1] + values[2];
    if (values.size() >= 6) c.busy += values[5];
    if (values.size() >= 7) c.busy += values[6];
    if (values.size() >= 8) c.busy += values[7];
    c.idle = values[3] + (values.size() >= 5 ? values[4] : 0);
    const std::string_view label = fields[0];
    if (label == "cpu") {
      sample.total = c;
      has_total = true;
    } else if (label.size() > 3 && label.starts_with("cpu")) {
      // Cores are kept in the order printed; derive_monitor_reading pairs them by position.
      sample.per_core.push_back(c);
    }
  }
}

// Without the section the sizes stay 0. A key that is missing also reads as 0.
void read_memory(const std::vector<std::string>* lines, MonitorSample& sample) {
  if (!lines) return;
  std::map<std::string, std::uint64_t, std::less<>> values;
  for (const auto& line : *lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto rest = base::split_unicode_white(std::string_view(line).substr(colon + 1));
    const auto value = rest.empty() ? std::nullopt : read_u64(rest[0]);
    if (!value) continue;
    values.insert_or_assign(std::string(base::trim_unicode_white(std::string_view(line).substr(0, colon))),
                            *value * 1024);
  }
  auto get = [&](std::string_view key) {
    const auto found = values.find(key);
    return found == values.end() ? std::uint64_t(0) : found->second;
  };
  sample.memory_total = get("MemTotal");
  // Asks whether the key is there, not whether it is 0, since a host may really have nothing
  // available. Without it, a total of 100 with 10 free, 5 buffers and 5 cached gives 20 available
  // and 80 used.
  const std::uint64_t available =
      values.contains("MemAvailable") ? get("MemAvailable") : get("MemFree") + get("Buffers") + get("Cached");
  // The values are unsigned: without the check, more available than total would wrap to a huge
  // number.
  sample.memory_used = sample.memory_total > available ? sample.memory_total - available : 0;
  sample.swap_total = get("SwapTotal");
  const std::uint64_t swap_free = get("SwapFree");
  sample.swap_used = sample.swap_total > swap_free ? sample.swap_total - swap_free : 0;
}

void read_interfaces(const std::vector<std::string>* lines, MonitorSample& sample) {
  if (!lines) return;
  for (const auto& line : *lines) {
    // The two header lines of /proc/net/dev hold no colon and end here.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::vector<std::uint64_t> values;
    bool ok = true;
    for (auto field : base::split_unicode_white(std::string_view(line).substr(colon + 1))) {
      const auto v = read_u64(field);
      if (!v) {
        ok = false;
        break;
      }
      values.push_back(*v);
    }
    // Eight receive columns come before the transmit ones, so the sent bytes are the ninth value.
    if (!ok || values.size() < 9) continue;
    sample.interfaces.push_back(
        {std::string(base::trim_unicode_white(std::string_view(line).substr(0, colon))), values[0], values[8]});
  }
}

void read_main_interface(const std::vector<std::string>* lines, MonitorSample& sample) {
  if (!lines) return;
  std::optional<std::pair<std::uint32_t, std::string>> best;
  for (const auto& line : *lines) {
    const auto fields = base::split_unicode_white(line);
    // A default route has both destination and mask zero.
    if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000") continue;
    const auto raw = read_u64(fields[6]);
    // An unreadable metric becomes the largest, so the route loses to one with a lower metric but
    // still counts when it is alone.
    const std::uint32_t metric =
        raw && *raw <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(*raw) : 4294967295u;
    std::pair<std::uint32_t, std::string> route{metric, std::string(fields[0])};
    // Pairs compare by metric and then by name, so equal metrics give the same interface whatever
    // the order of the lines.
    if (!best || route < *best) best = std::move(route);
  }
  if (best) sample.main_interface = best->second;
}

// The filesystem name must match in full, the mount point only at its start: /dev/shm goes by
// "/dev", /snap/core by "/snap/".
bool hidden_disk(std::string_view fs, std::string_view mount) {
  for (std::string_view name : {"shm", "run", "udev", "none", "tmpfs", "overlay", "devtmpfs", "efivarfs"})
    if (fs == name) return true;
  if (fs.starts_with("/dev/loop")) return true;
  for (std::string_view prefix : {"/dev", "/run", "/sys", "/proc", "/snap/", "/var/lib/docker/"})
    if (mount.starts_with(prefix)) return true;
  return false;
}

std::vector<DiskUsage> read_disks(const std::vector<std::string>& lines) {
  std::vector<DiskUsage> disks;
  std::unordered_set<std::string> seen;  // a container host lists thousands of mounts
  for (const auto& line : lines) {
    const auto fields = base::split_unicode_white(line);
    if (fields.size() < 6) continue;
    const auto total = read_u64(fields[1]), used = read_u64(fields[2]), available = read_u64(fields[3]);
    // Drops the df header, whose second field is not a number, and filesystems without a size.
    if (!total || !used || !available || *total == 0) continue;
    std::string mount(fields[5]);
    // df prints a mount point with spaces unquoted, so the fields from the sixth on are joined
    // again: "/mnt/my disk".
    for (std::size_t i = 6; i < fields.size(); ++i) mount += " " + std::string(fields[i]);
    if (hidden_disk(fields[0], mount)) continue;
    // Comes after the hidden check, so a hidden line does not claim a mount point that a later
    // line shows.
    if (!seen.insert(mount).second) continue;  // the first line of a mount point stays
    disks.push_back({std::move(mount), *total * 1024, *used * 1024, *available * 1024});
  }
  return disks;
}

std::optional<std::chrono::nanoseconds> read_uptime(const ScriptSections& sections) {
  const auto line = first_section_line(sections, "uptime");
  const auto seconds = line ? tool_panel::parse_leading_number(*line) : std::nullopt;
  // A value that is negative, not finite or beyond a duration's range counts as unreadable.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 9.2e9) return std::nullopt;
  // 9.2e9 s are 9.2e18 ns, just below the signed 64-bit limit of about 9.22e18; converting a
  // larger double would be undefined.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(*seconds * 1e9));
}

// `usable` tells a real 0 % from no result: it is false when a counter went down or neither moved.
// Busy and idle both up by 100 give 50 %.
float load(std::uint64_t busy_before, std::uint64_t idle_before, const CpuCounters& now, bool& usable) {
  usable = now.busy >= busy_before && now.idle >= idle_before;
  if (!usable) return 0;
  const double busy = double(now.busy - busy_before), idle = double(now.idle - idle_before);
  usable = busy + idle > 0;
  return usable ? static_cast<float>(busy * 100.0 / (busy + idle)) : 0.0f;
}

}  // namespace

std::string monitor_probe(ProbeParts parts) {
  // The script stands in single quotes, so nothing added to it may contain one. LC_ALL=C keeps the
  // tools' output independent of the host's language.
  std::string s = "sh -c 'export LC_ALL=C; if test -r /proc/stat; then ";
  if (parts.system)
    s += "echo @@host; uname -n; echo @@arch; uname -m; echo @@os; "
         "(. /etc/os-release && echo \"$PRETTY_NAME\") 2>/dev/null || uname -sr; echo @@cpu; "
         "grep -E \"^(model name|Hardware|Processor|cpu model)\" /proc/cpuinfo | head -n 1; ";
  // Read with the shell's own `read` and `echo`, which start no further process. The loops stop at
  // the first line that is not a cpu line and at SwapFree, leaving the rest unread.
  s += "echo @@uptime; read -r line < /proc/uptime; echo \"$line\"; echo @@stat; "
       "while read -r line; do case \"$line\" in cpu*) echo \"$line\";; *) break;; esac; done < /proc/stat; "
       "echo @@memory; while read -r line; do case \"$line\" in "
       "MemTotal:*|MemFree:*|MemAvailable:*|Buffers:*|Cached:*|SwapTotal:*) echo \"$line\";; "
       "SwapFree:*) echo \"$line\"; break;; esac; done < /proc/meminfo; "
       "echo @@net; while read -r line; do echo \"$line\"; done < /proc/net/dev; "
       "echo @@route; while read -r line; do echo \"$line\"; done < /proc/net/route; ";
  // Local filesystems first, and the full list if that df fails. Should it fail after printing
  // some lines, both lists arrive and read_disks keeps the first line of a mount point.
  if (parts.disks) s += "echo @@df; df -kPl 2>/dev/null || df -kP 2>/dev/null; ";
  s += "else echo @@unsupported; uname -s; fi'";
  return s;
}

MonitorProbeResult parse_monitor_probe(std::string_view output) {
  const ScriptSections sections = tool_panel::split_sections(output);
  MonitorSample sample;
  bool has_total = false;
  if (const auto* stat = lines_of(sections, "stat")) read_cpu(*stat, sample, has_total);
  // Per-core lines alone are not enough: the total decides.
  if (!has_total) return MonitorUnsupported{first_section_line(sections, "unsupported")};
  // The host section stands for the whole card. Without it `system` stays empty, which means "not
  // asked" and not "unknown".
  if (sections.contains("host")) {
    SystemInfo info;
    info.host = first_section_line(sections, "host").value_or("");
    info.arch = first_section_line(sections, "arch").value_or("");
    info.os = first_section_line(sections, "os").value_or("Linux");
    if (const auto cpu = first_section_line(sections, "cpu"); cpu && cpu->find(':') != std::string::npos)
      info.cpu_model = std::string(base::trim_unicode_white(std::string_view(*cpu).substr(cpu->find(':') + 1)));
    sample.system = std::move(info);
  }
  sample.uptime = read_uptime(sections);
  read_memory(lines_of(sections, "memory"), sample);
  read_interfaces(lines_of(sections, "net"), sample);
  read_main_interface(lines_of(sections, "route"), sample);
  // A printed section sets the list even when no disk is left in it, so empty and not asked stay
  // apart.
  if (const auto* df = lines_of(sections, "df")) sample.disks = read_disks(*df);
  return sample;
}

MonitorReading derive_monitor_reading(const MonitorSample& s, const StoredSample* before, Instant now) {
  MonitorReading r;
  r.main_interface = s.main_interface;
  r.uptime = s.uptime;
  r.core_count = s.per_core.size();
  r.memory_total = s.memory_total;
  r.memory_used = s.memory_used;
  r.swap_total = s.swap_total;
  r.swap_used = s.swap_used;
  // Without an earlier sample this is zero; `usable` is then false and keeps the divisions below
  // from running.
  const auto elapsed = before ? now - before->sampled_at : Instant::duration::zero();
  const bool usable =
      before && now >= before->sampled_at && elapsed > Instant::duration::zero() && elapsed <= std::chrono::seconds(10);
  if (usable) {
    bool ok = false;
    const auto& old = before->sample;
    const float average = load(old.total.busy, old.total.idle, s.total, ok);
    if (ok) {
      CpuLoad cpu{{}, average};
      // Cores are matched by position, which means nothing once their number has changed; the
      // average still holds.
      if (!s.per_core.empty() && s.per_core.size() == old.per_core.size())
        for (std::size_t i = 0; i < s.per_core.size(); ++i) {
          bool core_ok = false;
          const float v = load(old.per_core[i].busy, old.per_core[i].idle, s.per_core[i], core_ok);
          // A core without a usable load reads 0 and keeps its place, so positions still match
          // cores. An unusable total leaves out the whole CPU load.
          cpu.per_core.push_back(core_ok ? v : 0.0f);
        }
      r.cpu = std::move(cpu);
    }
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  for (const auto& i : s.interfaces) {
    InterfaceRate rate;
    rate.name = i.name;
    rate.total_bytes = i.rx_bytes + i.tx_bytes;
    rate.in_use = i.name != "lo" && (i.rx_bytes != 0 || i.tx_bytes != 0);
    if (usable)
      for (const auto& o : before->sample.interfaces)
        if (o.name == i.name) {
          // Each direction is judged alone: a counter that went down leaves only its own rate
          // empty.
          if (i.rx_bytes >= o.rx_bytes) rate.rx_rate = double(i.rx_bytes - o.rx_bytes) / seconds;
          if (i.tx_bytes >= o.tx_bytes) rate.tx_rate = double(i.tx_bytes - o.tx_bytes) / seconds;
          break;
        }
    r.interfaces.push_back(std::move(rate));
  }
  return r;
}

std::string format_rate(std::optional<double> rate) {
  if (!rate) return "\u2014";
  // Rounded before the unit is chosen, so 1023.6 becomes "1.00 KB/s" and not "1024 B/s".
  const double rounded = std::round(*rate);
  std::uint64_t r = 0;
  // The bound is 2^64; converting a double that large would be undefined. Negative rates and NaN
  // pass neither test and give 0.
  if (rounded >= 18446744073709551616.0)
    r = std::numeric_limits<std::uint64_t>::max();
  else if (rounded > 0)
    r = static_cast<std::uint64_t>(rounded);
  if (r < 1024) return std::to_string(r) + " B/s";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double v = double(r) / 1024;
  std::size_t unit = 0;
  // Stops at the last unit, so the largest rate prints as 16384.00 PB/s.
  while (v >= 1024 && unit + 1 < std::size(kUnits)) {
    v /= 1024;
    ++unit;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s/s", v, kUnits[unit]);
  return buf;
}

// The pointers are into the vector passed in: it must outlive the result and must not be changed
// meanwhile.
std::vector<const InterfaceRate*> interfaces_in_use(const std::vector<InterfaceRate>& interfaces) {
  std::vector<const InterfaceRate*> out;
  for (const auto& i : interfaces)
    if (i.in_use) out.push_back(&i);
  return out;
}

}  // namespace korvane::monitor
