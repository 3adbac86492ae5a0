/*
 * Names the calling thread twice: the full name goes into a thread-local string, the kernel gets a
 * form cut to its limit.
 */
#include "base/thread_name.h"

#include <pthread.h>

#include <array>
#include <utility>

namespace korvane::base {
namespace {

constexpr std::size_t kKernelLimit = 15;

// Roles that share their first seven bytes with another role.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kShortForms{{
    {"terminal-parser", "vtparse"},
    {"terminal-recording", "termrec"},
    {"assistant-run", "ai-run"},
    {"keychain-watch", "kc-watch"},
}};

}  // namespace

std::string kernel_thread_name(std::string_view role) {
  for (const auto& [long_role, short_role] : kShortForms)
    if (role == long_role) role = short_role;
  std::string name = "korvane-";
  name.append(role);
  // The prefix takes eight bytes and leaves seven for the role. Without the cut pthread_setname_np
  // would refuse a longer name and leave the old one.
  if (name.size() > kKernelLimit) name.resize(kKernelLimit);
  return name;
}

void set_thread_name(std::string_view role) {
  ThreadFullName::name_ = "korvane-" + std::string(role);
  pthread_setname_np(pthread_self(), kernel_thread_name(role).c_str());
}

}  // namespace korvane::base
