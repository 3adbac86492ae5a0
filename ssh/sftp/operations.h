#pragma once

// The operations made of several requests: listing a folder and removing a tree,
// and the owner and group read from a listing's long names.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ssh/sftp/client.h"

namespace korvane::ssh::sftp {

// OPENDIR, READDIR until the end, CLOSE; entries in the server's order without
// "." and "..". Any name that is not one clean path component fails the listing.
asio::awaitable<Result<std::vector<RemoteEntry>>> sftp_read_dir(SftpClient& client, const std::string& path);

// A folder's entries as listed, each held once: a name no path can hold (a "/" or "..",
// or bytes that aren't UTF-8) stays among them as a bare entry of its name, and why it
// was refused stands apart, by its place among the entries (in that order).
struct ListedEntries {
  std::vector<RemoteEntry> entries;
  std::vector<std::pair<std::size_t, Error>> refused;
};
struct ListLimit {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;  // of the entries kept
};
// As sftp_read_dir, each bad name kept beside the good ones; reading stops as
// soon as the entries go past either limit.
asio::awaitable<Result<ListedEntries>> sftp_list_entries(SftpClient& client, const std::string& path, ListLimit limit);

// Takes one part of a listing in the server's order, `last` on the final one (which may be
// empty); a failure it gives ends the listing with it.
using ListingParts = std::function<asio::awaitable<Result<void>>(std::vector<RemoteEntry> entries, bool last)>;
// As sftp_list_entries without a limit, the entries handed on as they come, at most
// `part_size` at a time (unless one reply holds more), so that no list of them all is
// held here; the bad names stay among them as bare entries.
asio::awaitable<Result<void>> sftp_list_in_parts(SftpClient& client, const std::string& path, std::size_t part_size,
                                                 ListingParts part);

// Depth first, links removed themselves; a missing path counts as removed.
asio::awaitable<Result<void>> remove_remote_tree(SftpClient& client, const std::string& path);

// (owner, group) from an "ls -l" style line, or nullopt when it doesn't look like one.
std::optional<std::pair<std::string, std::string>> parse_longname(std::string_view longname);

}  // namespace korvane::ssh::sftp
