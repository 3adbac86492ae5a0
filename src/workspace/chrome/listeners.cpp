/*
 * Stateless glue: each function checks its input, then hands the work to the action dispatch or
 * the host menu builder, or returns having done nothing.
 */
#include "workspace/chrome/listeners.h"

#include <QMenu>

#include "app/actions/action_binding.h"
#include "host/host_panel.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::workspace {

void on_compose_enter(QWidget* dispatcher, const ComposeEnter& enter) {
  if (enter.shift || !dispatcher) return;
  ui::dispatch_action(dispatcher, app::action_value(app::ActionId::SendCompose));
}

void recent_host_menu(const RecentRow& row, QMenu& menu, const host::HostStore& store, QWidget* dispatcher) {
  // The empty id must be ruled out first, since the lookup dereferences it; a deleted host's id
  // fails the lookup.
  if (!row.host_id || !store.find_host(*row.host_id)) return;
  host::build_host_context_menu(menu, store.data(), hosts::HostNode{hosts::HostNodeKind::Host, *row.host_id},
                                dispatcher);
}

}  // namespace korvane::workspace
