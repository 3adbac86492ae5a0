#pragma once

// A search-path store in a plain file of a test's own, so that a test edits no real profile.

#include <filesystem>
#include <utility>

#include "cli/user_path.h"

namespace korvane::cli::testing {

inline UserPathStore user_path_in_file(std::filesystem::path path) {
  return {UserPathStore::Kind::File, std::move(path)};
}

}  // namespace korvane::cli::testing
