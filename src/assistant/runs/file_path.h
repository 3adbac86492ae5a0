#pragma once

// Where a path that the model wrote points on the server. Only "~" and "~/..." mean the
// home folder: "~bob/notes" is a relative name like any other, not bob's home (the SFTP
// server knows no other user's home, and reading it as ours would read the wrong file).

#include <string>
#include <string_view>

namespace korvane::assistant {

// True when the path is taken from the starting folder, which must be asked for first.
bool path_needs_home(std::string_view path);
// A path that needs the home folder, resolved against `home` (the server's answer for ".").
std::string resolve_from_home(std::string_view path, std::string_view home);

}  // namespace korvane::assistant
