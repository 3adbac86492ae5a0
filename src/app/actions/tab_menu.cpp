/*
 * Fills a menu with the close commands for one tab. Each item holds an action made while the menu
 * is built and dispatches it from the given window when chosen.
 */
#include "app/actions/tab_menu.h"

#include <QPointer>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::app {
namespace {

ActionId close_action(TabKind kind) {
  switch (kind) {
    case TabKind::RemoteTerminal: return ActionId::CloseTerminal;
    case TabKind::Sftp: return ActionId::CloseExplorer;
    case TabKind::LocalTerminal: return ActionId::CloseLocalTerminal;
    case TabKind::Settings: return ActionId::CloseSettings;
    case TabKind::Editor: return ActionId::CloseEditor;
  }
  // Reached only by a value outside the enumerators, such as 5 cast to TabKind.
  return ActionId::CloseTerminal;
}

}  // namespace

void build_tab_menu(shared::Menu& menu, const TabRef& tab, std::optional<shared::TabPlace> place, QWidget* window) {
  // If the window is destroyed before an item is chosen, this becomes null and the choice does
  // nothing.
  QPointer<QWidget> from(window);
  auto dispatch = [from](ui::ActionValue action) {
    return [from, action = std::move(action)] {
      if (from) ui::dispatch_action(from, action);
    };
  };
  const ActionId close = close_action(tab.kind);
  // The settings tab has no id, so its action is plain; the others carry theirs as a RecordId.
  menu.add_item("tab-menu-close", i18n::localize("common.close"),
                dispatch(tab.kind == TabKind::Settings ? action_value(close) : action_value(close, RecordId{tab.id})));
  auto close_tabs = [&](CloseScope scope) {
    return dispatch(action_value(ActionId::CloseTabs, CloseTabsPayload{tab, scope}));
  };
  // Without a place the one-sided and "others" items get false, and the && keeps the empty
  // optional from being read.
  const bool known = place.has_value();
  // From the nearest tabs outward: to one side, to the other, all but this one, all.
  menu.add_item("tab-menu-close-left", i18n::localize("shared.tab_menu.close_left"), close_tabs(CloseScope::Left),
                known && place->index > 0);
  // The index counts from 0: with 3 tabs, index 2 gives 3 < 3, so the last tab has nothing to its
  // right.
  menu.add_item("tab-menu-close-right", i18n::localize("shared.tab_menu.close_right"), close_tabs(CloseScope::Right),
                known && place->index + 1 < place->count);
  menu.add_item("tab-menu-close-others", i18n::localize("shared.tab_menu.close_others"), close_tabs(CloseScope::Others),
                known && place->count > 1);
  menu.add_item("tab-menu-close-all", i18n::localize("shared.tab_menu.close_all"), close_tabs(CloseScope::All));
}

}  // namespace korvane::app
