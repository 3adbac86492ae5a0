/*
 * Chooses what a pane says about its listing, and turns remote entries into packed rows. Rows may
 * come in pieces through add, with finish taking the last piece and handing over the result, or in
 * one go through listing_rows.
 */
#include "explorer/pane_state.h"

#include <utility>

namespace korvane::explorer {

ListingStatus listing_status(const LoadFlags& f) {
  if (f.connection == ConnectionState::Connecting) return ListingStatus::Connecting;
  const auto shown = f.hides_some ? ListingStatus::OnlyHidden : ListingStatus::Empty;
  // A reload leaves the earlier status in place unless reading_shown is set; a first load reads as
  // Reading at once.
  if (f.loading) return (!f.loaded_once || f.reading_shown) ? ListingStatus::Reading : shown;
  // Comes before the connection test below, so a folder once loaded keeps its status after the
  // connection goes.
  if (f.loaded_once) return shown;
  if (f.connection != ConnectionState::NotConnected)
    return f.failed ? ListingStatus::Unreadable : ListingStatus::Reading;
  return ListingStatus::NotConnected;
}

PackedRows listing_rows(const std::string& path, std::vector<ssh::sftp::RemoteEntry> entries) {
  return ListingRows().finish(path, std::move(entries));
}

ListingRows::ListingRows(std::size_t expected, std::size_t name_bytes) {
  rows_.reserve(expected, name_bytes);
}

void ListingRows::add(std::vector<ssh::sftp::RemoteEntry> entries) {
  // The parent row must be first, because finish drops the first row for a root.
  if (rows_.empty()) rows_.push_back(parent_entry());
  for (auto& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    rows_.push_back(entry_from_listing(std::move(e)));
  }
}

PackedRows ListingRows::finish(const std::string& path, std::vector<ssh::sftp::RemoteEntry> last) {
  // A listing in one piece takes exactly the room it needs.
  if (rows_.empty()) {
    // 2 bytes for the parent row's "..".
    std::size_t name_bytes = 2;
    for (const auto& e : last) name_bytes += e.name.size();
    rows_.reserve(last.size() + 1, name_bytes);
  }
  add(std::move(last));
  // "/" and "///" are the root; an empty path is not, and keeps its parent row.
  const bool root = !path.empty() && path.find_first_not_of('/') == std::string::npos;
  if (root) rows_.erase_first();
  // Leaves a new PackedRows behind, with its "none" entries in place, so the object can take
  // another listing.
  return std::exchange(rows_, {});
}

}  // namespace korvane::explorer
