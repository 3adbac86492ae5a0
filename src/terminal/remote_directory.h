#pragma once

// The command line that takes a new remote session back to the folder of the tab it copies.

#include <optional>
#include <string>
#include <string_view>

namespace korvane::terminal {

// "cd -- '<path>'" with each "'" written as '\''; none for a path that does not start with
// "/" or holds a control character.
std::optional<std::string> quote_remote_path(std::string_view path);

}  // namespace korvane::terminal
