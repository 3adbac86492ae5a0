#pragma once

#include <optional>

#include "hosts/data/host_data.h"

namespace korvane::hosts {

struct TemporaryHostOrigin {
  bool from_link = false;    // a launch link or a session file brought it in
  bool handed_over = false;  // a bastion host handed the connection over: its shell only
};

// Adds a host of this run only (never written to the database); none when its address
// is not a host name or IP literal (or, for a serial host, not a device name).
std::optional<Id> add_temporary_host(HostData& data, HostInput input, TemporaryHostOrigin origin = {});

// Forgets a temporary host with its marks and bookmarks; false when no temporary host has the id.
bool remove_temporary_host(HostData& data, Id id);

}  // namespace korvane::hosts
