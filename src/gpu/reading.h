#pragma once

// What the GPU panel keeps per terminal (the last good reading, what went wrong, whether
// the reading stopped by itself), how one outcome is filed with the wait before the next,
// and the fold rule of the device cards.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "gpu/snapshot.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::gpu {

inline constexpr std::chrono::milliseconds kGpuReadPeriod{2000};
// After an end or kill from the panel, so the list shows the process gone.
inline constexpr std::chrono::milliseconds kGpuReadAfterEnd{1000};

namespace gpu_status {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
struct NoTools {
  bool operator==(const NoTools&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace gpu_status
using GpuStatus = std::variant<gpu_status::NotConnected, gpu_status::NoTools, gpu_status::Failed>;

struct TerminalGpus {
  std::optional<GpuStatus> status;
  std::shared_ptr<const GpuSnapshot> snapshot;
  bool paused = false;  // stopped by a failure or a tool time-out; waits for Refresh
};

// A probe's output parsed: none when the host has no GPU tools.
using ParsedGpus = tool_panel::ParsedReply<std::optional<GpuSnapshot>>;
// Files a parsed reply; the wait before the next reading, none when the reading stops.
std::optional<std::chrono::milliseconds> file_gpu_reading(TerminalGpus& record, ParsedGpus parsed);

enum class FoldDefault : std::uint8_t { Unset, Expanded, Collapsed };
struct GpuFold {
  FoldDefault expanded_default = FoldDefault::Unset;
  std::set<std::string> toggled_devices;  // devices whose state is the default's opposite
  bool operator==(const GpuFold&) const = default;
};
bool is_device_expanded(const GpuFold& fold, std::size_t device_count, const std::string& id);
void toggle_device(GpuFold& fold, const std::string& id);
// Unfolds all when one is folded, else folds all; forgets the single toggles.
void toggle_all_devices(GpuFold& fold, const GpuSnapshot& snapshot);

struct ProcessToEnd {
  std::string name;  // after its last "/"
  std::optional<std::string> user;
};
std::optional<ProcessToEnd> process_for_pid(const GpuSnapshot& snapshot, std::uint32_t pid);

}  // namespace korvane::gpu
