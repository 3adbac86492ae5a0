#pragma once

// Puts a client of the test's own in place of the analytics service for every config made
// from now on; none gives the service back.

#include <memory>
#include <utility>

#include "analytics/sender.h"

namespace korvane::analytics {

struct UsageClientOverrideSeam {
  static void set(std::shared_ptr<UsageClient> client) { UsageClientOverride::client_ = std::move(client); }
};

namespace testing {

inline void set_usage_client_override(std::shared_ptr<UsageClient> client) {
  UsageClientOverrideSeam::set(std::move(client));
}

}  // namespace testing
}  // namespace korvane::analytics
