/*
 * Builds the window's content in a fixed order: tray and close handler, settings runtime, instance
 * socket, then the workspace. Links from other starts of the program arrive at the CLI server,
 * whose callback posts to the UI thread, where drain_launch_requests hands them to the workspace.
 * If the server cannot start, a StartupFailure widget takes the workspace's place and both the
 * server and workspace pointers stay null. The window itself is optional, and without one the
 * notices go to standard error.
 */
#include "workspace/app_shell.h"

#include <QLabel>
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
#include "shared/notifications.h"
#include "ssh/sftp/transfer_limit.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "i18n/i18n.h"
#include "workspace/window_state.h"
#include "workspace/workspace_build.h"
#include "workspace/workspace.h"

namespace korvane::workspace {
namespace {

// Notices that also go to standard error, and those of a shell without a window.
void notify_on_stderr(const QString& text) { std::fprintf(stderr, "korvane: %s\n", text.toUtf8().constData()); }

}  // namespace

// The arguments are moved into the members, so the body has to read settings_ and load_problem_,
// not the parameters of similar name.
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
  // Also on standard error, for a start from a terminal; the workspace shows it too.
  if (load_problem_) notify_on_stderr(settings::settings_problem_text(*load_problem_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // This comes before the socket is tried, so the language setting is already applied when
  // StartupFailure localizes its text.
  start_settings_runtime();
  if (auto failure = start_cli_server()) {
    // Without its socket the program would fight another copy over the same data.
    layout->addWidget(new StartupFailure(*failure, this));
    return;
  }

  // The app lock in its least form: never locked, so the workspace is built at once.
  BuildInputs inputs;
  inputs.data_dir = startup::resolve_data_dir();
  inputs.settings = settings_;
  inputs.context = &settings_runtime_->context();
  inputs.settings_problem = load_problem_;
  // The link this copy was started with goes first, then those the socket has received so far.
  // drain_launch_requests leaves requests with the server while workspace_ is null, so they are
  // still there to be taken here.
  if (launch) inputs.launches.push_back(std::move(*launch));
  if (auto queued = cli_server_->take_launch_requests())
    for (auto& link : *queued) inputs.launches.push_back(std::move(link));
  workspace_ = build_workspace(std::move(inputs), this);
  layout->addWidget(workspace_);
  if (window) app::shortcuts::poll_hotkey_presses(window);
}

StartupFailure::StartupFailure(const QString& error, QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "startup-failure");
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* heading = new QLabel(QStringLiteral("Korvane"), this);
  QFont font = heading->font();
  font.setPointSizeF(font.pointSizeF() * 1.8);
  font.setBold(true);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(i18n::localize("app_lock.start_failed", {{"error", error.toStdString()}}), this);
  ui::set_element_id(text, "startup-failure-text");
  // QLabel would otherwise guess the format, and an error containing "<" could be rendered as
  // markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumWidth(560);
  column->addWidget(heading);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch(1);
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
  // The hooks copy the QPointer, not the raw pointer: it turns null when the window is destroyed,
  // so a settings change after that skips the window.
  hooks.refresh_window = [window = window_] {
    if (window) window->update();
  };
  hooks.notify = [window = window_](const QString& text) {
    if (window) {
      shared::push_notification(window, {shared::NotificationKind::Error, QString(), text, std::nullopt,
                                         std::chrono::milliseconds(0)});
    } else {
      notify_on_stderr(text);
    }
  };
  // Running SFTP batches pick a new limit up at once.
  hooks.set_parallel_transfer_limit = [](unsigned limit) { ssh::sftp::set_parallel_transfer_limit(limit); };
  settings_runtime_ = new settings::SettingsRuntime(settings_, std::move(hooks), this);
  // The runtime is made and stored before this first apply, which brings the loaded settings into
  // force without waiting for a change.
  settings_runtime_->apply();
}

AppShell::~AppShell() {
  // The terminals observe the settings runtime's values, so they go first.
  delete workspace_;
}

std::optional<QString> AppShell::start_cli_server() {
  const std::filesystem::path data_dir = startup::resolve_data_dir();
  QPointer<AppShell> self(this);
  // The callback touches no widget itself. The posted step runs on the UI thread and checks the
  // QPointer there, so one that arrives after the shell is gone does nothing.
  auto server = cli::CliServer::start(startup::instance_pipe_name(data_dir), startup::instance_lock_path(data_dir), [self] {
    ui::post_to_ui([self] {
      if (self) self->drain_launch_requests();
    });
  });
  if (!server) {
    std::fprintf(stderr, "korvane: %s\n", server.error().message.c_str());
    return QString::fromStdString(server.error().message);
  }
  cli_server_ = std::move(*server);
  return std::nullopt;
}

void AppShell::drain_launch_requests() {
  // The check stands before the take: requests taken without a workspace to open them would be
  // lost.
  if (!cli_server_ || !workspace_) return;
  auto requests = cli_server_->take_launch_requests();
  if (!requests) return;
  // Activation comes before the loop, so a request that carries no link still brings the window
  // forward.
  startup::activate_main_window(window_);
  for (auto& link : *requests) workspace_->open_launch_link(std::move(link));
}

void on_app_reopen() {
  if (QWidget* window = app::main_window()) startup::activate_main_window(window);
}

}  // namespace korvane::workspace
