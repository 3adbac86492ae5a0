#pragma once

// A pane's bookmarks menu: the host's bookmarks of the pane's side, each one a "go to"
// of the pane. The list is read from the store each time the menu opens, so a bookmark
// added or removed elsewhere shows at once and no copy goes stale.

#include <string>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::host {
class HostStore;
}
namespace korvane::shared {
class Menu;
}

namespace korvane::explorer::qt {

class FilePane;

// The store must outlive the pane (there is one store per window).
void follow_host_bookmarks(FilePane& pane, const host::HostStore& store, hosts::Id host_id);
// One entry per path; the pane itself says "No bookmarks" when none was added.
void fill_bookmarks_menu(shared::Menu& menu, FilePane& pane, const std::vector<std::string>& paths);

}  // namespace korvane::explorer::qt
