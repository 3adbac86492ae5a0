#pragma once

#include "hosts/data/host_data.h"
#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// Reads every table into the hosts data, which then owns the connection. On failure
// the connection is closed and the error that stopped the load is returned.
DbResult<HostData> load_hosts_data(HostsDatabase db);

}  // namespace korvane::hosts
