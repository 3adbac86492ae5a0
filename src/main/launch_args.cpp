#include "main/launch_args.h"

#include <string_view>

namespace korvane::app_main {

std::vector<std::string> collect_launch_args(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("-psn_")) continue;
    args.emplace_back(arg);
  }
  return args;
}

}  // namespace korvane::app_main
