#pragma once

// What the app shell holds beside its window: its workspace, the command line server, the lock,
// the unlock screen and the links waiting to open. A test drives the shell through these as a
// user and the command line do.

#include <memory>
#include <vector>

#include "workspace/shell/app_shell.h"

namespace korvane::workspace {

struct AppShellWatch {
  static Workspace* workspace(const AppShell& shell) { return shell.workspace_; }
  // Null when the socket could not be served: the workspace runs without it and says so,
  // or, when another process holds the data folder, the window shows the start-up failure.
  static cli::CliServer* cli_server(const AppShell& shell) { return shell.cli_server_.get(); }
  static const std::shared_ptr<AppLock>& lock(const AppShell& shell) { return shell.lock_; }
  // None until the lock first shuts or is being read.
  static UnlockScreen* unlock_screen(const AppShell& shell) { return shell.unlock_screen_; }
  // The requests handed over before the workspace existed, in arrival order.
  static const std::vector<startup::OpenLink>& launch_queue(const AppShell& shell) { return shell.launch_queue_; }
};

namespace testing {

inline Workspace* workspace(const AppShell& shell) {
  return AppShellWatch::workspace(shell);
}

inline cli::CliServer* cli_server(const AppShell& shell) {
  return AppShellWatch::cli_server(shell);
}

inline const std::shared_ptr<AppLock>& lock(const AppShell& shell) {
  return AppShellWatch::lock(shell);
}

inline UnlockScreen* unlock_screen(const AppShell& shell) {
  return AppShellWatch::unlock_screen(shell);
}

inline const std::vector<startup::OpenLink>& launch_queue(const AppShell& shell) {
  return AppShellWatch::launch_queue(shell);
}

}  // namespace testing
}  // namespace korvane::workspace
