#pragma once

// The usage features a new connection to a host counts: its protocol, its route, how it
// logs in and where the host came from. Only the fixed feature names go out, never
// anything of the host itself.

#include <vector>

#include "analytics/usage.h"
#include "hosts/data/host_data.h"

namespace korvane::workspace {

// In the order they are posted; none for a host the data no longer holds. `sftp` is an
// SFTP tab or Files tool's connection, else a terminal's.
std::vector<analytics::UsageCounter> connection_usage_features(const hosts::HostData& data, hosts::Id host, bool sftp);

}  // namespace korvane::workspace
