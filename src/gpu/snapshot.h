#pragma once

// One reading of a host's NVIDIA GPUs and Ascend NPU chips, and the texts every GPU view
// writes its figures in ("—" for a value the tool did not give).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::gpu {

namespace health {
struct Ok {
  bool operator==(const Ok&) const = default;
};
struct UncorrectableEcc {
  std::uint64_t count = 0;
  bool operator==(const UncorrectableEcc&) const = default;
};
struct Status {
  std::string text;  // npu-smi's own word when it is not "OK"
  bool operator==(const Status&) const = default;
};
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
}  // namespace health
using DeviceHealth = std::variant<health::Ok, health::UncorrectableEcc, health::Status, health::Unknown>;

enum class DeviceKind { Nvidia, Npu };

struct GpuDevice {
  std::optional<std::uint64_t> memory_used, memory_total;  // bytes
  std::string label;                                       // "GPU 0", "NPU 3", "NPU 3.1"
  std::string id;  // stays the same across readings: uuid, else bus id, else label
  std::string name;
  std::optional<std::string> bus_id, uuid, pstate;
  DeviceHealth health = health::Unknown{};
  std::optional<float> utilization, temperature, power_draw, power_limit, fan_speed;
  DeviceKind kind = DeviceKind::Nvidia;
  bool operator==(const GpuDevice&) const = default;
};

struct GpuProcess {
  std::optional<std::size_t> device;  // index into GpuSnapshot::devices
  std::optional<std::uint64_t> used_memory;
  std::string name;
  std::optional<std::string> user, command;
  std::uint32_t pid = 0;
  bool operator==(const GpuProcess&) const = default;
};

struct GpuSnapshot {
  std::vector<GpuDevice> devices;
  std::vector<GpuProcess> processes;
  std::vector<std::string> versions;  // the first NVIDIA driver, then each npu-smi version
  std::vector<std::string> failures;  // translated texts and the tools' own lines
  std::optional<std::chrono::nanoseconds> uptime;
  bool timed_out = false;  // a tool was stopped by the probe's time limit
};

inline constexpr std::string_view kNoValue = "\u2014";

// Whole numbers, halves to the even neighbour: "250 W", "87%", "64 °C".
std::string format_gpu_power(std::optional<float> watts);
std::string format_gpu_percent(std::optional<float> percent);
std::string format_gpu_temperature(std::optional<float> celsius);
// "512 MB / 80 GB", "12.3 / 80 GB", "— / 8.0 GB", "1.0 GB".
std::string format_gpu_memory(std::optional<std::uint64_t> used, std::optional<std::uint64_t> total);
// One figure of a process: "512 MB", "24.0 GB".
std::string format_process_memory(std::optional<std::uint64_t> used);

struct GpuOverview {
  std::optional<float> utilization;  // average
  std::optional<float> memory_percent;
  std::optional<std::uint64_t> memory_used, memory_total;  // over devices that give both
  std::optional<float> temperature;                        // highest
  std::optional<float> power;                              // sum
};
GpuOverview gpu_overview(const std::vector<GpuDevice>& devices);

}  // namespace korvane::gpu
