#pragma once

// A pane's bookmarks menu: the host's bookmarks of the pane's side, each one a "go to"
// of the pane. The list is read from the store each time the menu opens, so a bookmark
// added or removed elsewhere shows at once and no copy goes stale.

#include <string>
#include <vector>

#include "app/actions/payloads.h"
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
// One entry per path (the folder shown checked), "No bookmarks" when none, then the item
// that adds the folder shown or, when it is one of them, removes it.
void fill_bookmarks_menu(shared::Menu& menu, FilePane& pane, const std::vector<std::string>& paths);
// Carries out AddBookmark (the given path, else the pane's folder), RemoveBookmark and
// MoveBookmark on the store for the host and the command's side; false for any other
// command. A change that changes nothing is silent.
bool run_bookmark_command(host::HostStore& store, hosts::Id host_id, const FilePane& pane,
                          const app::ExplorerCommand& command);

}  // namespace korvane::explorer::qt
