#pragma once

// Paths of both sides of an explorer. Both sides are POSIX here: "/" is the only
// separator. The remote side keeps what the server wrote except trailing slashes; the
// local side is tidied into components as the user types it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::explorer {

// `name` inside `folder`; on the local side an absolute name replaces the folder.
std::string join_pane_path(std::string_view folder, std::string_view name, bool remote);
// The folder that typed `input` means, from the pane's `current` and `home` folders;
// "~" and "~/..." name the home folder, ".." is kept as written.
std::string resolve_pane_path(std::string_view input, std::string_view current, std::string_view home, bool remote);

struct Ancestor {
  std::string label;
  std::string path;
  bool operator==(const Ancestor&) const = default;
};
// The root first, `path` itself last.
std::vector<Ancestor> path_ancestors(std::string_view path, bool remote);

// A path bar too narrow for its parts (widths in order, root first) keeps the first
// part, then "…" (`ellipsis` wide) for the parts from 1 on, then the longest run ending
// at the last part that fits `available` with them; the index that run starts at, or 0
// when every part shows. Two parts are never shortened.
std::size_t path_bar_first_tail(const std::vector<float>& widths, float ellipsis, float available);

// A found entry's full remote path.
std::string entry_remote_path(std::string_view folder, std::string_view name);
// The folder above `path`, "/" above the root; empty for an empty path.
std::string parent_path(std::string_view path);

}  // namespace korvane::explorer
