#pragma once

#include "app/startup/launch_options.h"

namespace korvane::app_main {

// The arguments after the program path, less those that begin with "-psn_" (which a
// desktop launcher may add), unconverted; overwritten when dropped.
startup::WipedArgs collect_launch_args(int argc, const char* const* argv);

}  // namespace korvane::app_main
