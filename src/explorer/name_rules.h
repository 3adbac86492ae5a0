#pragma once

// The checks a typed name passes before it becomes a new item or a rename in a pane's
// folder. Names are compared byte for byte: letter case counts, and white space around
// a name stays part of it. What one file system or another refuses beyond these is left
// to the operation, which reports the file system's own words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::explorer {

enum class NameRefusal : std::uint8_t { Empty, Dots, Slash, Unchanged, Exists };

// `current` is the renamed item's name (none for a new item); `existing` the names of
// the folder's entries, hidden ones included.
std::optional<NameRefusal> check_entry_name(std::string_view name, const std::optional<std::string>& current,
                                            const std::vector<std::string>& existing);

}  // namespace korvane::explorer
