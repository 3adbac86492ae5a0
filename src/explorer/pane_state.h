#pragma once

// What a pane's table shows when it has no rows, and how one listing becomes the rows
// of a pane.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/file_entry.h"
#include "explorer/history.h"
#include "explorer/packed_rows.h"

namespace korvane::explorer {

enum class ConnectionState : std::uint8_t { NotConnected = 0, Connecting = 1, Connected = 2 };
enum class ListingStatus : std::uint8_t {
  Connecting = 0,
  Reading = 1,
  OnlyHidden = 2,
  Empty = 3,
  NotConnected = 4,
  Unreadable = 5
};

struct LoadFlags {
  ConnectionState connection = ConnectionState::Connected;
  bool loading = false;
  bool reading_shown = false;  // the load has run for the reading delay
  bool loaded_once = false;
  bool failed = false;  // the last load failed
  bool hides_some = false;
};
ListingStatus listing_status(const LoadFlags& flags);

// The kind of the running load and the folder shown when it started.
struct PendingLoad {
  NavigationKind kind = NavigationKind::Navigate;
  std::string from;
};

// The rows of a listing of `path`: the parent row first except at the root.
PackedRows listing_rows(const std::string& path, std::vector<ssh::sftp::RemoteEntry> entries);

// The rows of a listing that comes in parts, each part made into rows as it comes, so that
// no list of all the entries is held beside the rows.
class ListingRows {
 public:
  ListingRows() = default;
  // Room for `expected` rows at once (the parent row among them) and `name_bytes` of their
  // names, as the folder had when it is read again: the rows go straight to their place,
  // never moved to a larger list while the old one is still held. Room left unused is never
  // touched: no page of it is resident.
  explicit ListingRows(std::size_t expected, std::size_t name_bytes = 0);

  void add(std::vector<ssh::sftp::RemoteEntry> entries);
  // Returns the rows of the listing of `path` so far together with its `last` entries, as
  // listing_rows gives them, and keeps none of them here.
  PackedRows finish(const std::string& path, std::vector<ssh::sftp::RemoteEntry> last);

 private:
  // The parent row stands first from the first part on; a root drops it at the end.
  PackedRows rows_;
};

}  // namespace korvane::explorer
