#pragma once

// The editor language a file's path gives: its whole name, a few folders for nginx, else its
// extension. Letter case does not matter; "text" is plain text.

#include <string_view>

namespace korvane::syntax {

std::string_view language_of_file_name(std::string_view path);

}  // namespace korvane::syntax
