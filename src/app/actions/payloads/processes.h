/*
 * Small numeric values compared member by member; each is a type of its own, so Payload can tell a
 * ProcessId from an EndProcessPayload with the same pid.
 */
#pragma once

// The payloads of the processes and monitor tools.

#include <cstdint>

namespace korvane::app {

enum class ProcessSortKey : std::uint8_t { Memory, Cpu };
struct ProcessSortChoice {
  ProcessSortKey key = ProcessSortKey::Memory;
  bool operator==(const ProcessSortChoice&) const = default;
};

struct ProcessId {
  std::uint32_t pid = 0;
  bool operator==(const ProcessId&) const = default;
};

struct EndProcessPayload {
  std::uint32_t pid = 0;
  // Ending pid 40 with and without force gives unequal payloads.
  bool force = false;
  bool operator==(const EndProcessPayload&) const = default;
};

struct MonitorPartChoice {
  std::uint8_t part = 0;
  bool operator==(const MonitorPartChoice&) const = default;
};

}  // namespace korvane::app
