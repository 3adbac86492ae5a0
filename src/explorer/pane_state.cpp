#include "explorer/pane_state.h"

#include <utility>

namespace korvane::explorer {

ListingStatus listing_status(const LoadFlags& f) {
  if (f.connection == ConnectionState::Connecting) return ListingStatus::Connecting;
  const auto shown = f.hides_some ? ListingStatus::OnlyHidden : ListingStatus::Empty;
  if (f.loading) return (!f.loaded_once || f.reading_shown) ? ListingStatus::Reading : shown;
  if (f.loaded_once) return shown;
  if (f.connection != ConnectionState::NotConnected)
    return f.failed ? ListingStatus::Unreadable : ListingStatus::Reading;
  return ListingStatus::NotConnected;
}

std::vector<FileEntry> listing_rows(const std::string& path, std::vector<ssh::sftp::RemoteEntry> entries) {
  return ListingRows().finish(path, std::move(entries));
}

ListingRows::ListingRows(std::size_t expected) {
  rows_.reserve(expected);
}

void ListingRows::add(std::vector<ssh::sftp::RemoteEntry> entries) {
  if (rows_.empty()) rows_.push_back(parent_entry());
  for (auto& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    rows_.push_back(entry_from_listing(std::move(e)));
  }
}

std::vector<FileEntry> ListingRows::finish(const std::string& path, std::vector<ssh::sftp::RemoteEntry> last) {
  // A listing in one piece takes exactly the room it needs.
  if (rows_.empty()) rows_.reserve(last.size() + 1);
  add(std::move(last));
  const bool root = !path.empty() && path.find_first_not_of('/') == std::string::npos;
  if (root) rows_.erase(rows_.begin());
  return std::exchange(rows_, {});
}

}  // namespace korvane::explorer
