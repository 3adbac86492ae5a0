#pragma once

#include <string>
#include <string_view>

namespace korvane::base {

// Names the calling thread "korvane-<role>" so that it can be told apart in a debugger,
// in /proc and in logs. Linux keeps at most 15 bytes, so the kernel gets a short form
// that stays distinct per role (kernel_thread_name); the full name stays with the thread.
void set_thread_name(std::string_view role);

// Each thread's full name, "korvane-<role>", as set_thread_name set it (empty for a thread
// not named); the tests read it (testing/thread_name.h).
class ThreadFullName {
 private:
  friend void set_thread_name(std::string_view role);
  friend struct ThreadFullNameWatch;
  static inline thread_local std::string name_;
};

// The at most 15 bytes the kernel gets for `role`: roles whose cut would read like
// another's have their own short form, the rest are cut.
std::string kernel_thread_name(std::string_view role);

}  // namespace korvane::base
