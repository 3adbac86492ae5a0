#pragma once

// A link's host becomes a temporary host of this run.

#include <optional>

#include "host/link_parse.h"
#include "host_store/store.h"

namespace korvane::host {

// Adds the link's host as a temporary host brought in by a link; none when the store
// refuses its address.
std::optional<hosts::Id> add_link_host(HostStore& store, const LinkTarget& target);

}  // namespace korvane::host
