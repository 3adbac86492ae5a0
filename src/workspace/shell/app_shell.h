#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/startup/open_link.h"
#include "settings/store.h"
#include "workspace/shell/window_wiring.h"

class QStackedLayout;

namespace korvane::cli {
class CliServer;
}
namespace korvane::settings {
class SettingsRuntime;
}

namespace korvane::workspace {

class Workspace;
class AppLock;
class UnlockScreen;
class LockCover;

// The window's root view: sets the title, holds the settings and what went wrong while
// loading them, serves the instance socket, and shows the unlock screen while the app
// lock is locked, else the workspace. The workspace is built once, when the lock's record
// has been read and the lock is open (or earlier, still hidden, when the external command
// line is to be served while locked).
class AppShell : public QWidget {
  Q_OBJECT
 public:
  // The workspace is wired as `wiring` says. `lock` null: the lock of the system keychain's
  // "app-lock" entry.
  AppShell(std::shared_ptr<settings::SettingsStore> settings, std::optional<settings::SettingsProblem> load_problem,
           std::optional<startup::OpenLink> launch, QWidget* window, WindowWiring wiring,
           std::shared_ptr<AppLock> lock = nullptr);
  ~AppShell() override;

  const std::shared_ptr<settings::SettingsStore>& settings() const { return settings_; }
  const std::optional<settings::SettingsProblem>& load_problem() const { return load_problem_; }
  settings::SettingsRuntime* settings_runtime() const { return settings_runtime_; }

  // Brings the window forward and opens what the instance socket received (or keeps it
  // until the workspace exists).
  void drain_launch_requests();

  // Runs `then` once the window has drawn what the start ends on: the workspace, or the
  // unlock screen after the lock's record was read (at once, what shows instead of both).
  void after_start_up_frame(std::function<void()> then);

 private:
  friend struct AppShellWatch;  // the tests' look at what it holds (testing/)
  // The reaction to every change of the lock.
  void sync_unlock_screen();
  void give_focus_back(QPointer<QWidget> element);
  QWidget* focused_before_lock() const;
  void build_pending_workspace();
  UnlockScreen* made_unlock_screen();
  // The failure's text when the socket cannot be served.
  std::optional<QString> start_cli_server();
  // The error notification of a workspace that runs without the command-line server.
  void notify_cli_failure(const QString& error);
  // Applies the settings now and after every change: theme, language, tray, key bindings.
  void start_settings_runtime();

  std::shared_ptr<settings::SettingsStore> settings_;
  std::optional<settings::SettingsProblem> load_problem_;
  QPointer<QWidget> window_;
  WindowWiring wiring_;  // handed to the workspace when it is built
  Workspace* workspace_ = nullptr;
  std::unique_ptr<cli::CliServer> cli_server_;
  settings::SettingsRuntime* settings_runtime_ = nullptr;
  std::shared_ptr<AppLock> lock_;
  std::uint64_t lock_subscription_ = 0;
  bool observing_lock_ = false;
  UnlockScreen* unlock_screen_ = nullptr;
  QStackedLayout* pages_ = nullptr;
  LockCover* cover_ = nullptr;
  QPointer<QWidget> saved_focus_;
  bool was_locked_ = true;
  bool serve_cli_while_locked_ = false;
  // Until the workspace is built.
  std::optional<startup::OpenLink> own_launch_;
  bool built_ = false;
  std::vector<startup::OpenLink> launch_queue_;
  std::function<void()> start_up_frame_;
};

// What the window shows when the instance socket cannot be served: nothing else starts.
class StartupFailure : public QWidget {
 public:
  StartupFailure(const QString& error, QWidget* parent = nullptr);
};

}  // namespace korvane::workspace
