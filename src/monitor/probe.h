#pragma once

// The system monitor's probe: one shell command that prints the host's system card (once
// per connection), its CPU counters, memory, network counters and routes (every time) and
// its disks (now and then); the parser of its output; and the figures two successive
// samples give (CPU load, network rates).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::monitor {

struct ProbeParts {
  bool system = true;
  bool disks = true;
};
std::string monitor_probe(ProbeParts parts);

struct CpuCounters {
  std::uint64_t busy = 0;
  std::uint64_t idle = 0;
  bool operator==(const CpuCounters&) const = default;
};
struct InterfaceCounters {
  std::string name;
  std::uint64_t rx_bytes = 0;
  std::uint64_t tx_bytes = 0;
  bool operator==(const InterfaceCounters&) const = default;
};
struct SystemInfo {
  std::string host, arch, os, cpu_model;
  bool operator==(const SystemInfo&) const = default;
};
struct DiskUsage {
  std::string mount;
  std::uint64_t total = 0, used = 0, available = 0;  // bytes
  bool operator==(const DiskUsage&) const = default;
};

struct MonitorSample {
  std::vector<CpuCounters> per_core;
  std::vector<InterfaceCounters> interfaces;
  std::optional<SystemInfo> system;             // only when the probe asked
  std::optional<std::string> main_interface;    // of the default route with the lowest metric
  std::optional<std::vector<DiskUsage>> disks;  // only when the probe asked
  std::optional<std::chrono::nanoseconds> uptime;
  CpuCounters total;
  std::uint64_t memory_total = 0, memory_used = 0, swap_total = 0, swap_used = 0;  // bytes
};
struct MonitorUnsupported {
  std::optional<std::string> system;
};
using MonitorProbeResult = std::variant<MonitorSample, MonitorUnsupported>;
MonitorProbeResult parse_monitor_probe(std::string_view output);

struct CpuLoad {
  std::vector<float> per_core;  // empty when the core count changed
  float average = 0;
  bool operator==(const CpuLoad&) const = default;
};
struct InterfaceRate {
  std::optional<double> rx_rate, tx_rate;  // bytes per second
  std::string name;
  std::uint64_t total_bytes = 0;
  bool in_use = false;  // not the loopback, and it moved a byte
  bool operator==(const InterfaceRate&) const = default;
};
struct MonitorReading {
  std::vector<InterfaceRate> interfaces;
  std::optional<CpuLoad> cpu;
  std::optional<std::string> main_interface;
  std::optional<std::chrono::nanoseconds> uptime;
  std::uint64_t core_count = 0;
  std::uint64_t memory_total = 0, memory_used = 0, swap_total = 0, swap_used = 0;
};

using Instant = std::chrono::steady_clock::time_point;
struct StoredSample {
  MonitorSample sample;
  Instant sampled_at;
};
// Loads and rates against `before` when it is at most 10 s old.
MonitorReading derive_monitor_reading(const MonitorSample& now_sample, const StoredSample* before, Instant now);

// "—", "512 B/s", "1.50 KB/s" ...
std::string format_rate(std::optional<double> rate);
std::vector<const InterfaceRate*> interfaces_in_use(const std::vector<InterfaceRate>& interfaces);

}  // namespace korvane::monitor
