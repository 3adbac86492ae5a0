#include "base/thread_name.h"

#include <pthread.h>

namespace korvane::base {

void set_thread_name(std::string_view role) {
  std::string name = "korvane-";
  name.append(role);
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

std::string current_thread_name() {
  char buf[16] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

}  // namespace korvane::base
