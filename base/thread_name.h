#pragma once

#include <string>
#include <string_view>

namespace korvane::base {

// Names the calling thread "korvane-<role>" so that it can be told apart in a debugger,
// in /proc and in logs. Linux keeps at most 15 bytes, so the kernel gets a short form
// that stays distinct per role (kernel_thread_name); logs use the full name.
void set_thread_name(std::string_view role);

// The calling thread's full name, "korvane-<role>", as set here; empty for a thread
// that was not named.
std::string current_thread_full_name();

// The at most 15 bytes the kernel gets for `role`: roles whose cut would read like
// another's have their own short form, the rest are cut.
std::string kernel_thread_name(std::string_view role);

}  // namespace korvane::base
