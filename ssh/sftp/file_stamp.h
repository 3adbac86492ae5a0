#pragma once

#include <cstdint>
#include <optional>

namespace korvane::ssh::sftp {

// Size and last-write time (100-ns units since 1601) as a read saw them; handed
// back unchanged with the next write.
struct FileStamp {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> time;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace korvane::ssh::sftp
