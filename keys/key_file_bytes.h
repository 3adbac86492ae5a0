#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "keys/ssh_wire.h"

namespace korvane::keys {

inline constexpr std::size_t kMaxKeyFileSize = 65536;

// The file's bytes, or none when it is not a regular file, cannot be read or is larger
// than 64 KiB.
std::optional<SecretBytes> read_key_file(const std::filesystem::path& path);

}  // namespace korvane::keys
