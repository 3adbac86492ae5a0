#pragma once

// Name resolution is net's; the tester and forwarding resolve through it.

#include "net/resolve.h"

namespace korvane::ssh {

using net::resolve_host;
using net::ResolvedAddress;

}  // namespace korvane::ssh
