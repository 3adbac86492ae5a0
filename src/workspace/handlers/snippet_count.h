#pragma once

#include <cstddef>

#include "hosts/data/host_data.h"

namespace korvane::workspace {

// The snippets in a category and in every category below it; a snippet outside any
// category never counts.
std::size_t count_category_snippets(const hosts::HostData& data, hosts::Id category_id);

}  // namespace korvane::workspace
