#include "workspace/handlers/sync_handlers.h"

#include <QPointer>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "app/startup/data_folder.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/file_chooser.h"
#include "shared/notifications.h"
#include "sync/fixup_merge.h"
#include "sync_service/error_text.h"
#include "sync_service/qt/code_dialogs.h"
#include "sync_service/qt/password_dialog.h"
#include "sync_service/qt/remote_dialog.h"
#include "sync_service/qt/turn_off_dialog.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/workspace.h"
#include "workspace/bindings/sync_binding.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
namespace loc = sync::location;
namespace ss = sync_service;

const std::string* text_payload(const app::Action& a) {
  const auto* text = std::get_if<app::Text>(&a.payload);
  return text ? &text->text : nullptr;
}

void failure_notice(QWidget* window, std::string_view title, const ss::SyncError& error) {
  shared::Notification notice;
  notice.kind = shared::NotificationKind::Error;
  notice.title = i18n::localize(title);
  notice.message = ss::sync_error_text(error);
  shared::push_notification(window, std::move(notice));
}

void choose_folder(Workspace& w, const app::Action&) {
  // From the home folder: the program's working folder is wherever it was started from.
  const auto home = startup::home_dir();
  const QString chosen = shared::choose_existing_directory(&w, i18n::localize("workspace.sync.choose_folder"),
                                                           home ? QString::fromStdString(home->string()) : QString());
  if (chosen.isEmpty()) return;
  ui::dispatch_action(&w, app::action_value(ActionId::SetUpSyncIn, app::Text{chosen.toStdString()}));
}

void remove_device(Workspace& w, const app::Action& a) {
  const auto* id = text_payload(a);
  auto service = sync_of(w);
  if (!id || !service) return;
  const auto status = service->sync_status();
  const auto it = std::ranges::find(status.devices, *id,
                                    [](const sync::OtherDevice& d) -> const std::string& { return d.device.text; });
  if (it == status.devices.end()) return;
  std::weak_ptr<ss::SyncService> weak = service;
  QPointer<QWidget> window(w.window());
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize("workspace.sync.remove_title", {{"name", it->name}}), i18n::localize("workspace.sync.remove"),
      i18n::localize("workspace.sync.remove_device"),
      [weak, window, device = *id] {
        auto alive = weak.lock();
        if (!alive) return;
        auto task = alive->remove_sync_device(device);
        task.then([window](ss::Outcome<void> result) {
          if (!result && window) failure_notice(window, "workspace.sync.remove_failed", result.error());
        });
      },
      &w);
  ui::set_element_id(dialog, "sync-remove-device-dialog");
}

}  // namespace

void set_up_sync_in(Workspace& w, const std::string& folder) {
  auto service = sync_of(w);
  if (!service) return;
  const sync::SyncLocation where = loc::Folder{folder};
  auto task = service->check_sync_location(where, std::nullopt);
  QPointer<Workspace> weak(&w);
  task.then([weak, where, service](ss::Outcome<bool> holds) {
    if (!weak) return;
    if (!holds) {
      failure_notice(weak->window(), "workspace.sync.folder_failed", holds.error());
      return;
    }
    ss::PasswordMode mode = *holds ? ss::PasswordMode(ss::password_mode::Unlock{where, ss::UnlockReason::Join})
                                   : ss::PasswordMode(ss::password_mode::Create{where});
    ss::open_sync_password_dialog(service, std::move(mode), std::nullopt, weak->window());
  });
}

void add_sync_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::SyncNow] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) s->sync_now();
  };
  out[ActionId::SetUpSync] = choose_folder;
  out[ActionId::SetUpSyncIn] = [](Workspace& w, const app::Action& a) {
    if (const auto* folder = text_payload(a); folder && !folder->empty()) set_up_sync_in(w, *folder);
  };
  out[ActionId::SetUpWebDavSync] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_remote_dialog(s, ss::remote_mode::SetUp{false}, w.window());
  };
  out[ActionId::SetUpS3Sync] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_remote_dialog(s, ss::remote_mode::SetUp{true}, w.window());
  };
  out[ActionId::SetUpSyncWithCode] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_join_code_dialog(s, w.window());
  };
  out[ActionId::ShowSyncSetupCode] = [](Workspace& w, const app::Action&) {
    auto s = sync_of(w);
    if (!s) return;
    const auto location = s->sync_status().location;
    // A folder has no login to carry: there is no code for it.
    if (!location || std::holds_alternative<loc::Folder>(*location)) return;
    ss::open_setup_code_dialog(s, w.window());
  };
  out[ActionId::ChangeSyncLogin] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_sync_login_dialog(s, w.window());
  };
  out[ActionId::ChangeSyncPassword] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_sync_password_dialog(s, ss::password_mode::Change{}, std::nullopt, w.window());
  };
  out[ActionId::TurnOffSync] = [](Workspace& w, const app::Action&) {
    if (auto s = sync_of(w)) ss::open_turn_off_dialog(s, w.window());
  };
  out[ActionId::RemoveSyncDevice] = remove_device;
}

}  // namespace korvane::workspace
