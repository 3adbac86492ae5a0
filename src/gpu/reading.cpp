/*
 * Files a parsed GPU reading in a terminal's record, returning the wait before the next one, and
 * keeps the fold state of the device cards. An unanswered or failed reading leaves the last
 * snapshot in place, while a host without tools loses it. The fold functions share one rule: a
 * default plus a set of exceptions.
 */
#include "gpu/reading.h"

#include <algorithm>

#include "gpu/linux.h"

namespace korvane::gpu {

std::optional<std::chrono::milliseconds> file_gpu_reading(TerminalGpus& record, ParsedGpus parsed) {
  if (std::holds_alternative<terminal::exec_outcome::NoAnswer>(parsed)) {
    record.status = gpu_status::NotConnected{};
    return kGpuReadPeriod;
  }
  if (auto* error = std::get_if<terminal::exec_outcome::Error>(&parsed)) {
    record.status = gpu_status::Failed{std::move(error->text)};
    record.paused = true;
    return std::nullopt;
  }
  auto& snapshot = std::get<std::optional<GpuSnapshot>>(parsed);
  if (!snapshot) {
    record.snapshot.reset();
    record.status = gpu_status::NoTools{};
    return std::nullopt;
  }
  // Partial results of a timed-out reading are still stored, but the record pauses.
  const bool timed_out = snapshot->timed_out;
  record.snapshot = std::make_shared<const GpuSnapshot>(std::move(*snapshot));
  record.status.reset();
  record.paused = timed_out;
  if (timed_out) return std::nullopt;
  return kGpuReadPeriod;
}

bool is_device_expanded(const GpuFold& fold, std::size_t device_count, const std::string& id) {
  const bool base =
      fold.expanded_default == FoldDefault::Unset ? device_count == 1 : fold.expanded_default == FoldDefault::Expanded;
  // With one device and no default set, base is true, so a toggled card is folded.
  return base != fold.toggled_devices.contains(id);
}

void toggle_device(GpuFold& fold, const std::string& id) {
  if (!fold.toggled_devices.erase(id)) fold.toggled_devices.insert(id);
}

void toggle_all_devices(GpuFold& fold, const GpuSnapshot& snapshot) {
  const auto count = snapshot.devices.size();
  // This must run before the default and the set change, since both decide what counts as folded.
  const bool any_folded = std::any_of(snapshot.devices.begin(), snapshot.devices.end(),
                                      [&](const GpuDevice& d) { return !is_device_expanded(fold, count, d.id); });
  fold.expanded_default = any_folded ? FoldDefault::Expanded : FoldDefault::Collapsed;
  fold.toggled_devices.clear();
}

std::optional<ProcessToEnd> process_for_pid(const GpuSnapshot& snapshot, std::uint32_t pid) {
  // A PID listed on several devices yields its first entry.
  for (const auto& process : snapshot.processes) {
    if (process.pid != pid) continue;
    const auto slash = process.name.rfind('/');
    return ProcessToEnd{slash == std::string::npos ? process.name : process.name.substr(slash + 1), process.user};
  }
  return std::nullopt;
}

}  // namespace korvane::gpu
