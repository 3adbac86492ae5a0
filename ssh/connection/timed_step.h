#pragma once

// A connection attempt's runtime state is net's; SSH's steps run in it.

#include "net/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

using net::ConnectionTask;
using net::Duration;
using net::Timings;
using net::WallClock;

}  // namespace korvane::ssh
