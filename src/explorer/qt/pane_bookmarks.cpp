/*
 * Connects a pane's bookmarks menu to the host store. The pane gets two callbacks that look up the
 * store's bookmarks by host and side at each call. The menu's entries change nothing themselves:
 * they dispatch explorer actions from the pane, and the add, remove and move commands are applied
 * to the store by a separate function that takes the host and the pane.
 */
#include "explorer/qt/pane_bookmarks.h"

#include <QPointer>
#include <algorithm>
#include <optional>

#include "app/actions/action_binding.h"
#include "explorer/qt/file_pane.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt {

namespace {

hosts::Side store_side(app::PaneSide side) {
  return side == app::PaneSide::Local ? hosts::Side::Local : hosts::Side::Remote;
}

}  // namespace

void fill_bookmarks_menu(shared::Menu& menu, FilePane& pane, const std::vector<std::string>& paths) {
  // An entry may be triggered after its pane is gone. The guarded pointer is then null and the
  // entry does nothing.
  QPointer<FilePane> target(&pane);
  const auto sender = [target](app::ExplorerCommandKind kind, std::optional<std::string> path) {
    return [target, kind, path = std::move(path)] {
      FilePane* const shown = target.data();
      if (!shown) return;
      app::ExplorerActionPayload payload;
      // The tab and side are read from the pane when the entry is triggered, while the kind and
      // path were fixed when the menu was filled.
      payload.tab = shown->explorer_id();
      payload.command.kind = kind;
      payload.command.side = shown->side();
      payload.command.path = path;
      ui::dispatch_action(shown, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
    };
  };
  for (const auto& path : paths)
    menu.add_check_item("bookmark-item", QString::fromStdString(path), path == pane.path(),
                        sender(app::ExplorerCommandKind::GoTo, path));
  if (paths.empty())
    menu.add_item(
        "bookmarks-none", i18n::localize("explorer.bookmarks.none"), [] {}, false);
  menu.addSeparator();
  // Removing names the path shown when the menu was filled. Adding sends no path, so the pane's
  // folder at the time the command runs is used, and the item is disabled while the pane has no
  // folder.
  if (std::find(paths.begin(), paths.end(), pane.path()) != paths.end())
    menu.add_item("bookmark-remove", i18n::localize("explorer.command.remove_bookmark"),
                  sender(app::ExplorerCommandKind::RemoveBookmark, pane.path()));
  else
    menu.add_item("bookmark-add", i18n::localize("explorer.command.add_bookmark"),
                  sender(app::ExplorerCommandKind::AddBookmark, std::nullopt), !pane.path().empty());
}

bool run_bookmark_command(host::HostStore& store, hosts::Id host_id, const FilePane& pane,
                          const app::ExplorerCommand& command) {
  const hosts::Side side = store_side(command.side);
  switch (command.kind) {
    case app::ExplorerCommandKind::AddBookmark: {
      std::string path = command.path.value_or(pane.path());
      store.update([&](hosts::HostData& d) { return hosts::add_bookmark(d, host_id, side, std::move(path)); });
      return true;
    }
    case app::ExplorerCommandKind::RemoveBookmark:
      // Without a path there is nothing to remove, yet the result is true because the command is
      // one handled here. Moving works the same way.
      if (command.path)
        store.update([&](hosts::HostData& d) { return hosts::delete_bookmark(d, host_id, side, *command.path); });
      return true;
    case app::ExplorerCommandKind::MoveBookmark:
      if (command.path)
        store.update([&](hosts::HostData& d) {
          return hosts::move_bookmark(d, host_id, side, *command.path, static_cast<std::size_t>(command.index));
        });
      return true;
    default: return false;
  }
}

void follow_host_bookmarks(FilePane& pane, const host::HostStore& store, hosts::Id host_id) {
  // The pane is captured by reference because the callback is stored in that same pane. The store
  // is captured as a plain pointer, not owned.
  pane.bookmarks_menu = [&pane, store = &store, host_id](shared::Menu& menu) {
    const auto& all = store->data().bookmarks;
    const auto found = all.find({host_id, store_side(pane.side())});
    // A host without a bookmark on this side still offers to add the folder shown.
    fill_bookmarks_menu(menu, pane, found != all.end() ? found->second : std::vector<std::string>{});
  };
  pane.folder_bookmarked = [&pane, store = &store, host_id] {
    const auto& all = store->data().bookmarks;
    // Looked up with find, so asking about a host without bookmarks adds no empty entry.
    const auto found = all.find({host_id, store_side(pane.side())});
    return found != all.end() &&
           std::find(found->second.begin(), found->second.end(), pane.path()) != found->second.end();
  };
}

}  // namespace korvane::explorer::qt
