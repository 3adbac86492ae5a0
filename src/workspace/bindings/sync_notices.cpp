/*
 * Shows the sync service's attention as a warning in the workspace's window, with a button that
 * leads to the review. Every notice here carries the same id, so the button and
 * `dismiss_sync_notice` can take it away without knowing which attention raised it.
 */
#include "workspace/bindings/sync_notices.h"

#include <QWidget>
#include <chrono>
#include <string_view>
#include <utility>
#include <variant>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "credential/credential_texts.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

// The QPointer turns null when the widget is destroyed, so a press that comes after that does
// nothing. The notice is dismissed before the action is dispatched, while the dispatcher is known
// to be alive.
std::function<void()> review_sync_notice_pressed(QPointer<QWidget> dispatcher) {
  return [dispatcher] {
    if (!dispatcher) return;
    shared::dismiss_notification(dispatcher->window(), kSyncNoticeId);
    ui::dispatch_action(dispatcher, app::action_value(app::ActionId::ReviewSync));
  };
}

// A mass delete has a count to tell and goes to its own function; the other attentions differ only
// in the text key.
void show_sync_attention_notice(Workspace& workspace, const sync_service::SyncAttention& attention) {
  namespace at = sync_service::attention;
  if (const auto* mass = std::get_if<at::MassDelete>(&attention)) {
    show_mass_delete_notice(workspace, mass->count);
    return;
  }
  // This key doubles as the fallback: an attention that none of the tests below recognises is
  // shown as a refused login, so a new alternative needs a line of its own. A variant holds one
  // alternative at a time, so the order of the tests does not matter.
  std::string_view key = "workspace.sync.login_refused";
  if (std::holds_alternative<at::NeedsPassword>(attention)) key = "workspace.sync.needs_password";
  if (std::holds_alternative<at::VaultReplaced>(attention)) key = "workspace.sync.vault_replaced";
  if (std::holds_alternative<at::Removed>(attention)) key = "workspace.sync.removed_notice";
  if (std::holds_alternative<at::LoginInClear>(attention)) key = "workspace.sync.login_in_clear";
  shared::Notification notice;
  notice.kind = shared::NotificationKind::Warning;
  notice.title = i18n::localize("workspace.sync.title");
  notice.message = i18n::localize(key);
  notice.id = kSyncNoticeId;
  notice.duration = std::chrono::milliseconds(0);
  notice.action = shared::NotificationAction{"review-sync-notice", i18n::localize("workspace.sync.review"),
                                             review_sync_notice_pressed(&workspace)};
  shared::push_notification(workspace.window(), std::move(notice));
}

void show_mass_delete_notice(Workspace& workspace, std::uint64_t count) {
  shared::Notification notice;
  notice.kind = shared::NotificationKind::Warning;
  notice.title = i18n::localize("workspace.sync.title");
  // Unlike the fixed texts above, this message is built from the number of records.
  notice.message = credential::count_text("workspace.sync.mass_delete_notice", count);
  notice.id = kSyncNoticeId;
  notice.duration = std::chrono::milliseconds(0);
  notice.action = shared::NotificationAction{"review-sync-notice", i18n::localize("workspace.sync.review"),
                                             review_sync_notice_pressed(&workspace)};
  shared::push_notification(workspace.window(), std::move(notice));
}

void dismiss_sync_notice(Workspace& workspace) {
  shared::dismiss_notification(workspace.window(), kSyncNoticeId);
}

}  // namespace korvane::workspace
