#pragma once

// The calling thread's name as the kernel holds it, and in full as set_thread_name gave it:
// a test sees which thread ran its work.

#include <pthread.h>

#include <string>

#include "base/thread_name.h"

namespace korvane::base {

struct ThreadFullNameWatch {
  static std::string name() { return ThreadFullName::name_; }
};

namespace testing {

inline std::string current_thread_name() {
  char buf[16] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

// "korvane-<role>"; empty for a thread that was not named.
inline std::string current_thread_full_name() {
  return ThreadFullNameWatch::name();
}

}  // namespace testing
}  // namespace korvane::base
