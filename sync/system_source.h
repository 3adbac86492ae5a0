#pragma once

// The clock and the random source the sync library is given, so that a test can pin the
// time and a failing generator can be shown. The system one has no state.

#include <cstdint>
#include <expected>
#include <span>

#include "sync/sync_error.h"

namespace korvane::sync {

class SystemSource {
 public:
  virtual ~SystemSource() = default;
  // Milliseconds since 1970-01-01 00:00 UTC; 0 for a clock before 1970.
  virtual std::uint64_t now_ms() const = 0;
  // Fills `out` with random bytes, or fails with the `random` case.
  virtual std::expected<void, SyncFormatError> fill_random(std::span<std::uint8_t> out) const = 0;
};

// The wall clock and the operating system's generator; never fails.
const SystemSource& system_source();

}  // namespace korvane::sync
