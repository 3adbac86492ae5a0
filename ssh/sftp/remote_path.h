#pragma once

// Path and name rules of both sides of a transfer: remote paths are texts with "/"
// as the only separator; local names must be usable as this system's file names.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ssh/error.h"

namespace korvane::ssh::sftp {

// A remote path as it is sent: not empty, no NUL.
Result<std::string> make_remote_path(std::string text);

Result<std::string> join_remote_path(std::string_view folder, std::string_view name);
std::string remote_parent(std::string_view path);
std::string remote_file_name(std::string_view path);
std::pair<std::string, std::optional<std::string>> split_remote_path(std::string_view path, bool whole);

std::pair<std::filesystem::path, std::optional<std::string>> split_local_path(const std::filesystem::path& path,
                                                                              bool whole);
// Refused: what this system cannot take as a name (empty, ".", "..", "/", NUL),
// and control characters, which a terminal or a script would act on.
Result<std::string> validate_local_name(std::string name);

// Whether `text` holds a C0 or C1 control character or DEL.
bool has_control_char(std::string_view text);
// `text` for showing: each control character as \xNN (C1 as \u0080 ...).
std::string escaped_name(std::string_view text);

}  // namespace korvane::ssh::sftp
