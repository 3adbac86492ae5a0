#pragma once

// Whole sends and receives under a connection task are net's; the agent's exchange uses them.

#include "net/task_io.h"

namespace korvane::ssh {

using net::receive_whole;
using net::send_whole;
using net::SocketFailure;
using net::SocketIo;

}  // namespace korvane::ssh
