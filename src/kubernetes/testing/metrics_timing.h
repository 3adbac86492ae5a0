#pragma once

// The clock and the wait between a details view's metrics readings, in place of the steady
// clock and the UI's timer: a test moves the time and lets each wait pass itself.

#include <chrono>
#include <functional>
#include <utility>

#include "kubernetes/details.h"
#include "terminal/remote_exec.h"

namespace korvane::kubernetes {

struct MetricsTiming {
  static void set(KubernetesDetails& details, std::function<std::chrono::steady_clock::time_point()> now,
                  terminal::RunLater wait) {
    details.metrics_now_ = std::move(now);
    details.metrics_wait_ = std::move(wait);
  }
};

namespace testing {

inline void set_metrics_timing(KubernetesDetails& details, std::function<std::chrono::steady_clock::time_point()> now,
                               terminal::RunLater wait) {
  MetricsTiming::set(details, std::move(now), std::move(wait));
}

}  // namespace testing
}  // namespace korvane::kubernetes
