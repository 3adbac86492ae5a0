/*
 * Opens the forward dialog for new and saved forwards, and starts or stops them by the id in the
 * action. Saved hosts and forwards are read from the host store, while the running state comes
 * from the workspace.
 */
#include "workspace/handlers/forward_handlers.h"

#include <algorithm>
#include <limits>

#include "forward/qt/forward_dialog.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// A forward runs over a saved SSH host: without one there is nothing to choose.
void new_forward(Workspace& w, const app::Action&) {
  // A list that is empty or holds only hosts of other kinds ends in the warning, and the dialog
  // stays closed.
  const auto& hosts = w.hosts()->data().hosts;
  if (std::ranges::none_of(hosts, [](const hosts::Host& h) { return h.is_ssh(); })) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Warning;
    n.message = i18n::localize("workspace.forward.needs_host");
    n.id = "forward-needs-host";
    shared::push_notification(w.window(), n);
    return;
  }
  forward::open_forward_dialog(std::nullopt, false, w.hosts(), w.window());
}

void edit_forward(Workspace& w, const app::Action& action) {
  const auto id = stored_record_of(action);
  const auto& forwards = w.hosts()->data().forwards;
  // The forward may have been deleted since the action was made; then no dialog opens.
  if (std::ranges::find(forwards, id, &hosts::Forward::id) == forwards.end()) return;
  // Read at the moment of opening; the dialog gets it as a plain value.
  const bool running = w.forward_running(id);
  forward::open_forward_dialog(id, running, w.hosts(), w.window());
}

void start_forward(Workspace& w, const app::Action& action) {
  if (auto* forwards = w.forwards()) forwards->start_forward(stored_record_of(action));
}

// Questions are cancelled before the stop and even when there is no forwards object, so none is
// left waiting for an answer about a stopped forward.
void stop_forward(Workspace& w, const app::Action& action) {
  const std::uint64_t id = record_of(action);
  // Every question the forward asked is older than the largest stamp, so all of them are cancelled.
  w.questions().cancel_stale(ConnectionSource::Forward, id, std::numeric_limits<std::uint64_t>::max());
  if (auto* forwards = w.forwards()) forwards->stop_forward(static_cast<hosts::Id>(id));
}

}  // namespace

void add_forward_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::NewForward] = new_forward;
  out[ActionId::EditForward] = edit_forward;
  out[ActionId::StartForward] = start_forward;
  out[ActionId::StopForward] = stop_forward;
  out[ActionId::ToggleForwardList] = [](Workspace& w, const app::Action&) {
    w.chrome().toggle_sidebar_page(SidebarPage::Forwards);
  };
}

}  // namespace korvane::workspace
