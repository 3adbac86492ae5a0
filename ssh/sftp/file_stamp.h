#pragma once

#include <cstdint>
#include <optional>

#include "base/digest.h"

namespace korvane::ssh::sftp {

// Size and last-write time (100-ns units since 1601) as a read saw them; handed
// back unchanged with the next write. The time has whole seconds only, and a copy
// may keep it: the digest of the bytes read or written (files up to the editor's
// limit) tells a change of the same size within the same second.
struct FileStamp {
  std::uint64_t size = 0;
  std::optional<std::uint64_t> time;
  std::optional<base::Sha256> digest;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace korvane::ssh::sftp
