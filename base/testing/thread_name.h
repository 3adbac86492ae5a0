#pragma once

// The calling thread's name as the kernel holds it: a test sees which thread ran its work.

#include <pthread.h>

#include <string>

namespace korvane::base::testing {

inline std::string current_thread_name() {
  char buf[16] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

}  // namespace korvane::base::testing
