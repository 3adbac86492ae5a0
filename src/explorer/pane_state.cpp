#include "explorer/pane_state.h"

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
  std::vector<FileEntry> rows;
  rows.reserve(entries.size() + 1);
  const bool root = !path.empty() && path.find_first_not_of('/') == std::string::npos;
  if (!root) rows.push_back(parent_entry());
  for (auto& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    rows.push_back(entry_from_listing(std::move(e)));
  }
  return rows;
}

}  // namespace korvane::explorer
