#pragma once

// The readings of the Performance tab: CPU and memory again 10 s after each reading (60 s
// after a failed one), a node's filesystem in the first reading that begins at least 30 s
// after the one before. Parsing runs in the background on the caller's copies; every step
// asks the sink first whether the readings are still wanted and ends the poll when not.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kubernetes/metrics.h"

namespace korvane::kubernetes {

inline constexpr std::chrono::seconds kMetricsEvery{10};
inline constexpr std::chrono::seconds kMetricsRetry{60};
inline constexpr std::chrono::seconds kFilesystemEvery{30};

struct MetricsHooks {
  SendExec send;
  terminal::RunLater wait;  // the wait between readings
  std::function<void(std::function<void()> job)> in_background;
  std::function<void(std::function<void()> task)> on_caller;  // also hands the replies back
  std::function<std::chrono::steady_clock::time_point()> now;
};

// Each answers whether the readings are still wanted, and changes nothing when not.
struct MetricsSink {
  std::function<bool()> begin_reading;
  std::function<bool(UsageResult)> apply_usage;
  std::function<bool(FilesystemResult)> apply_filesystem;
  std::function<bool()> end_reading;
  std::function<bool()> is_current;
};

struct MetricsTarget {
  std::string context;
  ResourceRef resource;                // its container, when set, is the only one that counts
  std::shared_ptr<const Json> object;  // as loaded; shared by every reading's parse
};

// Dropping the handle ends the poll at the wait where it stands.
using MetricsHandle = std::shared_ptr<void>;
MetricsHandle start_metrics_poll(MetricsHooks hooks, MetricsTarget target, MetricsSink sink);

}  // namespace korvane::kubernetes
