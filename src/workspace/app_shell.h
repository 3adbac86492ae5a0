#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/startup/open_link.h"
#include "settings/store.h"

namespace korvane::cli {
class CliServer;
}
namespace korvane::settings {
class SettingsRuntime;
}

namespace korvane::workspace {

class Workspace;

// The window's root view: sets the title, holds the settings and what went wrong while
// loading them, serves the instance socket and shows the workspace.
class AppShell : public QWidget {
  Q_OBJECT
 public:
  AppShell(std::shared_ptr<settings::SettingsStore> settings, std::optional<settings::SettingsProblem> load_problem,
           std::optional<startup::OpenLink> launch, QWidget* window);
  ~AppShell() override;

  const std::shared_ptr<settings::SettingsStore>& settings() const { return settings_; }
  const std::optional<settings::SettingsProblem>& load_problem() const { return load_problem_; }
  Workspace* workspace() const { return workspace_; }
  settings::SettingsRuntime* settings_runtime() const { return settings_runtime_; }
  // Null when the socket could not be served (another process holds it); the window then
  // shows the start-up failure and has no workspace.
  cli::CliServer* cli_server() const { return cli_server_.get(); }

  // Brings the window forward and opens what the instance socket received.
  void drain_launch_requests();

 private:
  // The failure's text when the socket cannot be served.
  std::optional<QString> start_cli_server();
  // Applies the settings now and after every change: theme, language, tray, key bindings.
  void start_settings_runtime();

  std::shared_ptr<settings::SettingsStore> settings_;
  std::optional<settings::SettingsProblem> load_problem_;
  QPointer<QWidget> window_;
  Workspace* workspace_ = nullptr;
  std::unique_ptr<cli::CliServer> cli_server_;
  settings::SettingsRuntime* settings_runtime_ = nullptr;
};

// What the window shows when the instance socket cannot be served: nothing else starts.
class StartupFailure : public QWidget {
 public:
  StartupFailure(const QString& error, QWidget* parent = nullptr);
};

// The reopen handler: brings the main window forward when there is one.
void on_app_reopen();

}  // namespace korvane::workspace
