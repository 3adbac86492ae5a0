#pragma once

#include <string>
#include <vector>

namespace korvane::app_main {

// The arguments after the program path, less those that begin with "-psn_" (which a
// desktop launcher may add), unconverted.
std::vector<std::string> collect_launch_args(int argc, const char* const* argv);

}  // namespace korvane::app_main
