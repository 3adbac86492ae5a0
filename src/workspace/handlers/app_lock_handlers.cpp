#include "workspace/handlers/app_lock_handlers.h"

#include "workspace/lock/app_lock_dialogs.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

WorkspaceHandler opens(PasswordFormMode mode) {
  return [mode](Workspace& w, const app::Action&) { open_app_lock_dialog(app_lock(), mode, w.window()); };
}

}  // namespace

void add_app_lock_handlers(std::map<app::ActionId, WorkspaceHandler>& out) {
  out[app::ActionId::LockApp] = [](Workspace& w, const app::Action&) { w.app_lock().lock_app(); };
  out[app::ActionId::EnableAppLock] = opens(PasswordFormMode::Enable);
  out[app::ActionId::ChangeAppLockPassword] = opens(PasswordFormMode::Change);
  out[app::ActionId::DisableAppLock] = opens(PasswordFormMode::Disable);
}

}  // namespace korvane::workspace
