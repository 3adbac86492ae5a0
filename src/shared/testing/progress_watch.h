#pragma once

// The share a progress bar shows, none while it waits without one: a test checks what a step
// reports.

#include <optional>

#include "shared/progress.h"

namespace korvane::shared {

struct ProgressBarWatch {
  static std::optional<double> value(const ProgressBar& bar) { return bar.value_; }
};

namespace testing {

inline std::optional<double> value(const ProgressBar& bar) {
  return ProgressBarWatch::value(bar);
}

}  // namespace testing
}  // namespace korvane::shared
