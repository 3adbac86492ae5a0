#include "main/launch_args.h"

#include <string_view>

namespace korvane::app_main {

startup::WipedArgs collect_launch_args(int argc, const char* const* argv) {
  startup::WipedArgs args;
  // Make room for all at once, because a vector that grows leaves the bytes of moved strings
  // behind.
  args.list.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("-psn_")) continue;
    args.list.emplace_back(arg);
  }
  return args;
}

}  // namespace korvane::app_main
