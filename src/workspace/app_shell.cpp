#include "workspace/app_shell.h"

#include <QVBoxLayout>
#include <cstdio>

#include "app/actions/main_window.h"
#include "app/shortcuts/install.h"
#include "app/startup/data_dir.h"
#include "app/startup/instance_id.h"
#include "app/startup/language.h"
#include "app/startup/main_window.h"
#include "app/tray/tray.h"
#include "app/startup/software_rendering.h"
#include "cli/cli_server.h"
#include "settings/qt/settings_runtime.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "workspace/window_state.h"
#include "workspace/workspace.h"

namespace korvane::workspace {
namespace {

// Until the workspace has its toasts, notices go to standard error.
void notify_on_stderr(const QString& text) { std::fprintf(stderr, "korvane: %s\n", text.toUtf8().constData()); }

}  // namespace

AppShell::AppShell(std::shared_ptr<settings::SettingsStore> settings,
                   std::optional<settings::SettingsProblem> load_problem, std::optional<startup::OpenLink> launch,
                   QWidget* window)
    : QWidget(window),
      settings_(std::move(settings)),
      load_problem_(std::move(load_problem)),
      window_(window) {
  ui::set_element_id(this, "app-shell");
  if (window) {
    window->setWindowTitle(QStringLiteral("Korvane"));
    app::tray::install_tray(window);
    app::tray::install_main_window_close_handler(
        window, [](QWidget* closing) { save_window_state(*closing, startup::resolve_data_dir() / "window.json"); });
  }
  startup::detect_software_rendering(window);
  if (load_problem_) notify_on_stderr(settings::settings_problem_text(*load_problem_));
  start_cli_server();

  workspace_ = new Workspace(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(workspace_);
  if (launch) workspace_->open_launch_link(std::move(*launch));
  if (window) app::shortcuts::poll_hotkey_presses(window);
  start_settings_runtime();
}

void AppShell::start_settings_runtime() {
  settings::ApplyHooks hooks;
  hooks.install_key_bindings = [](const settings::Shortcuts& shortcuts) {
    app::shortcuts::install_key_bindings(shortcuts);
  };
  // The tray shows its own failures and brings the window back itself.
  hooks.update_tray = [](bool close_to_tray, std::string_view locale) {
    app::tray::update_tray(close_to_tray, locale);
  };
  // The same system language as the start-up used.
  hooks.system_locale = [] { return startup::system_ui_language(); };
  hooks.refresh_window = [window = window_] {
    if (window) window->update();
  };
  hooks.notify = notify_on_stderr;
  settings_runtime_ = new settings::SettingsRuntime(settings_, std::move(hooks), this);
  settings_runtime_->apply();
}

AppShell::~AppShell() = default;

void AppShell::start_cli_server() {
  const std::filesystem::path data_dir = startup::resolve_data_dir();
  QPointer<AppShell> self(this);
  auto server = cli::CliServer::start(startup::instance_pipe_name(data_dir), startup::instance_lock_path(data_dir), [self] {
    ui::post_to_ui([self] {
      if (self) self->drain_launch_requests();
    });
  });
  if (!server) {
    // The app runs on without answering second starts.
    std::fprintf(stderr, "korvane: %s\n", server.error().message.c_str());
    return;
  }
  cli_server_ = std::move(*server);
}

void AppShell::drain_launch_requests() {
  if (!cli_server_) return;
  auto requests = cli_server_->take_launch_requests();
  if (!requests) return;
  startup::activate_main_window(window_);
  for (auto& link : *requests) workspace_->open_launch_link(std::move(link));
}

void on_app_reopen() {
  if (QWidget* window = app::main_window()) startup::activate_main_window(window);
}

}  // namespace korvane::workspace
