#pragma once

// The local side of transfers: what one lstat tells, folder listings with each
// entry's lstat, link targets, canonical paths. Plain blocking calls; the worker
// runs them on its pool (blocking.h).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ssh/error.h"
#include "ssh/sftp/client.h"

namespace korvane::ssh::sftp {

// Kinds by lstat: FIFOs, sockets and devices are Other. A time before 1970 or
// past 32 bits has no seconds; the mode is the whole st_mode word.
FileMetadata local_metadata(const struct stat& st);

// nullopt when nothing is there; a link is not followed.
Result<std::optional<struct stat>> local_lstat(const std::filesystem::path& path);

struct LocalEntry {
  std::string name;  // the bytes of the name
  Result<struct stat> stat;
};
// Every entry but "." and "..", each with its lstat, in the order readdir gives.
Result<std::vector<LocalEntry>> list_local_entries(const std::filesystem::path& folder);

Result<std::string> local_link_target(const std::filesystem::path& path);
// realpath(3).
Result<std::filesystem::path> canonical_local_path(const std::filesystem::path& path);

// Whether `inner` lies below `outer`, compared component by component.
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace korvane::ssh::sftp
