#pragma once

#include <string>
#include <string_view>

namespace korvane::base {

// Names the calling thread "korvane-<role>" so that it can be told apart in a debugger
// or in /proc. Linux keeps at most 15 bytes; longer names are cut.
void set_thread_name(std::string_view role);

// The calling thread's name as the kernel holds it.
std::string current_thread_name();

}  // namespace korvane::base
