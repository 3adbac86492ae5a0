#pragma once

// The id of the assistant service's thread while it runs (none before): a test sees that a
// second start keeps the thread the first one made.

#include <thread>

#include "assistant/service.h"

namespace korvane::assistant {

struct ServiceThread {
  static std::thread::id id(const AssistantService& service) { return service.thread_.get_id(); }
};

namespace testing {

inline std::thread::id service_thread_id(const AssistantService& service) {
  return ServiceThread::id(service);
}

}  // namespace testing
}  // namespace korvane::assistant
