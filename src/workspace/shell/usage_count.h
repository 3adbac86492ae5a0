#pragma once

// The window's usage counts, posted to the events the usage binding lends the workspace;
// each is dropped while it lends none (before the start-up joined, without a sender) or
// while statistics are off.

#include <string_view>

#include "analytics/usage.h"
#include "hosts/model/records.h"

namespace korvane::workspace {

class Workspace;

// One use of a feature, by its counter or its counter's name (a name that is no counter
// counts nothing).
void count_usage(const Workspace& workspace, analytics::UsageCounter counter);
void count_usage(const Workspace& workspace, std::string_view name);
// A connection to the host has started: its usage features count (terminal or SFTP).
void count_connection_usage(const Workspace& workspace, hosts::Id host, bool sftp);

}  // namespace korvane::workspace
