#include "explorer/qt/pane_bookmarks.h"

#include <QPointer>

#include "app/actions/action_binding.h"
#include "explorer/qt/file_pane.h"
#include "host/store.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt {

namespace {

hosts::Side store_side(app::PaneSide side) {
  return side == app::PaneSide::Local ? hosts::Side::Local : hosts::Side::Remote;
}

}  // namespace

void fill_bookmarks_menu(shared::Menu& menu, FilePane& pane, const std::vector<std::string>& paths) {
  QPointer<FilePane> target(&pane);
  for (const auto& path : paths) {
    menu.add_item("bookmark-item", QString::fromStdString(path), [target, path] {
      if (!target) return;
      app::ExplorerActionPayload payload;
      payload.tab = target->explorer_id();
      payload.command.kind = app::ExplorerCommandKind::GoTo;
      payload.command.side = target->side();
      payload.command.path = path;
      ui::dispatch_action(target, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
    });
  }
}

void follow_host_bookmarks(FilePane& pane, const host::HostStore& store, hosts::Id host_id) {
  pane.bookmarks_menu = [&pane, store = &store, host_id](shared::Menu& menu) {
    const auto& all = store->data().bookmarks;
    const auto found = all.find({host_id, store_side(pane.side())});
    if (found != all.end()) fill_bookmarks_menu(menu, pane, found->second);
  };
}

}  // namespace korvane::explorer::qt
