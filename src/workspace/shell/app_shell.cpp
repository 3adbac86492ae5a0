#include "workspace/shell/app_shell.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/shortcuts/install.h"
#include "app/startup/data_dir.h"
#include "app/startup/instance_id.h"
#include "app/startup/language.h"
#include "app/startup/main_window.h"
#include "app/tray/tray.h"
#include "app/startup/software_rendering.h"
#include "cli/cli_server.h"
#include "cli/instance_socket.h"
#include "settings/qt/settings_runtime.h"
#include "shared/notifications.h"
#include "ssh/sftp/transfer_limit.h"
#include "ui/after_first_paint.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "i18n/i18n.h"
#include "workspace/lock/app_lock.h"
#include "workspace/lock/unlock_screen.h"
#include "workspace/chrome/window_state.h"
#include "workspace/shell/workspace_build.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

// Notices that also go to standard error, and those of a shell without a window.
void notify_on_stderr(const QString& text) {
  std::fprintf(stderr, "korvane: %s\n", text.toUtf8().constData());
}

}  // namespace

// While the lock is shut nothing of the window may be used or read: the windows it opened
// (dialogs, find windows) and its notifications are hidden until it opens again.
class LockCover : public QObject {
 public:
  explicit LockCover(QWidget* window) : QObject(window), window_(window) {}

  void cover() {
    covering_ = true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == window_ || !top->isVisible() || !top->parentWidget() || top->parentWidget()->window() != window_)
        continue;
      hidden_.emplace_back(top);
      top->hide();
    }
    // The area places and shows itself on every change of the window; while its largest
    // size is zero, none of that shows.
    area_ = shared::notification_area(window_);
    area_->setMaximumSize(0, 0);
    area_->hide();
  }

  void uncover() {
    if (!covering_) return;
    covering_ = false;
    if (area_) {
      area_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      // The area places itself again, with what came meanwhile.
      QApplication::postEvent(window_, new QEvent(QEvent::LayoutRequest));
    }
    for (auto& top : std::exchange(hidden_, {}))
      if (top) top->show();
  }

 private:
  QWidget* window_;
  bool covering_ = false;
  QPointer<shared::NotificationArea> area_;
  std::vector<QPointer<QWidget>> hidden_;
};

namespace {

// Every key and pointer input of the application stamps the lock's last activity; input
// that came after the idle time ran out locks, and goes no further.
class LockActivity : public QObject {
 public:
  LockActivity(std::weak_ptr<AppLock> lock, QObject* parent) : QObject(parent), lock_(std::move(lock)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
        if (auto lock = lock_.lock()) return lock->stamp_activity();
        break;
      default: break;
    }
    return false;
  }

 private:
  std::weak_ptr<AppLock> lock_;
};

}  // namespace

AppShell::AppShell(std::shared_ptr<settings::SettingsStore> settings,
                   std::optional<settings::SettingsProblem> load_problem, std::optional<startup::OpenLink> launch,
                   QWidget* window, WindowWiring wiring, std::shared_ptr<AppLock> lock)
    : QWidget(window),
      settings_(std::move(settings)),
      load_problem_(std::move(load_problem)),
      window_(window),
      wiring_(std::move(wiring)),
      lock_(lock ? std::move(lock) : AppLock::create(system_app_lock_keychain(startup::resolve_data_dir()))),
      own_launch_(std::move(launch)) {
  ui::set_element_id(this, "app-shell");
  if (window) {
    window->setWindowTitle(QStringLiteral("Korvane"));
    app::tray::install_tray(window);
    app::tray::install_main_window_close_handler(
        window, [](QWidget* closing) { save_window_state(*closing, startup::resolve_data_dir() / "window.json"); });
  }
  startup::detect_software_rendering(window);
  set_app_lock(lock_);
  if (qApp) qApp->installEventFilter(new LockActivity(lock_, this));
  lock_->begin_load();
  // Also on standard error, for a start from a terminal; the workspace shows it too.
  if (load_problem_) notify_on_stderr(settings::settings_problem_text(*load_problem_));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  start_settings_runtime();
  if (start_cli_server()) {
    // While another copy holds the data folder's lock, this one would fight it over the same
    // data. A lock that cannot be made at all (a folder that cannot be created or written)
    // holds nobody back: the program runs on in memory and the workspace tells that the
    // command line is off.
    const std::filesystem::path data_dir = startup::resolve_data_dir();
    if (auto held =
            cli::hold_instance_lock(startup::instance_lock_path(data_dir), startup::instance_pipe_name(data_dir));
        !held && held.error().kind == cli::SocketError::Kind::AddressInUse) {
      layout->addWidget(new StartupFailure(i18n::localize("cli.server.another_app"), this));
      return;
    }
  }

  const auto snapshot = settings::settings_snapshot(*settings_);
  serve_cli_while_locked_ = snapshot->external_cli.enabled && snapshot->app_lock_allow_cli;
  was_locked_ = lock_->state().locked;
  pages_ = new QStackedLayout;
  layout->addLayout(pages_);
  if (window) cover_ = new LockCover(window);
  lock_subscription_ = lock_->entity().observe([this](const AppLockState&) { sync_unlock_screen(); });
  observing_lock_ = true;
  sync_unlock_screen();
  if (window) app::shortcuts::poll_hotkey_presses(window);
}

void AppShell::sync_unlock_screen() {
  const AppLockState& state = lock_->state();
  const bool locked = state.locked;
  if (!state.loading && !state.load_error && !built_) {
    if (!locked) {
      build_pending_workspace();
    } else if (serve_cli_while_locked_) {
      // Behind the lock the workspace takes no focus; the unlock gives it the focus it would
      // have had at the start.
      build_pending_workspace();
    }
  }
  // Until the workspace serves it, the command line is refused; one turned on is told
  // that the lock holds it back.
  if (!workspace_ && cli_server_)
    cli_server_->set_serving(false,
                             !state.loading && locked && settings::settings_snapshot(*settings_)->external_cli.enabled);
  if (!locked) {
    if (workspace_) {
      workspace_->setEnabled(true);
      pages_->setCurrentWidget(workspace_);
    }
    if (cover_) cover_->uncover();
    if (was_locked_ && saved_focus_)
      give_focus_back(saved_focus_);
    else if (was_locked_ && workspace_)
      workspace_->focus_start_place();
    saved_focus_ = nullptr;
  } else {
    if (!was_locked_) saved_focus_ = focused_before_lock();
    // Hidden is not enough: a part of the workspace that takes the focus later (a restored
    // tab, the hosts panel) would get the keys typed for the password.
    if (workspace_) workspace_->setEnabled(false);
    pages_->setCurrentWidget(made_unlock_screen());
    if (cover_ && !was_locked_) cover_->cover();
    unlock_screen_->focus_unlock_password();
  }
  was_locked_ = locked;
  update();
  if (!state.loading && start_up_frame_ && window_) ui::after_first_paint(window_, std::exchange(start_up_frame_, {}));
}

// On the next turn: the workspace's own observers of the unlock run after this one, and the
// element may take the focus only then (a settings row enables its buttons again once the
// password is checked; a disabled button refuses the focus).
void AppShell::give_focus_back(QPointer<QWidget> element) {
  QTimer::singleShot(0, this, [this, element] {
    if (element && !lock_->state().locked) element->setFocus(Qt::OtherFocusReason);
  });
}

// While another program is in front the application has no focus widget, but the window
// keeps the one that gets the keys when it is active again (an idle lock shuts then).
QWidget* AppShell::focused_before_lock() const {
  if (QWidget* focused = QApplication::focusWidget()) return focused;
  return window_ ? window_->focusWidget() : nullptr;
}

// Made when the lock first shuts or is read: most starts find it off, and never show it.
UnlockScreen* AppShell::made_unlock_screen() {
  if (!unlock_screen_) {
    unlock_screen_ = new UnlockScreen(lock_, this);
    pages_->addWidget(unlock_screen_);
  }
  return unlock_screen_;
}

void AppShell::after_start_up_frame(std::function<void()> then) {
  if (!window_) return;
  if (observing_lock_ && lock_->state().loading) {
    start_up_frame_ = std::move(then);
    return;
  }
  ui::after_first_paint(window_, std::move(then));
}

void AppShell::build_pending_workspace() {
  if (built_) return;
  built_ = true;
  // A server that could not start at first is tried once more as the workspace starts.
  std::optional<QString> cli_failure;
  if (!cli_server_) cli_failure = start_cli_server();
  if (cli_server_)
    if (auto queued = cli_server_->take_launch_requests())
      for (auto& link : *queued) launch_queue_.push_back(std::move(link));
  BuildInputs inputs;
  inputs.data_dir = startup::resolve_data_dir();
  inputs.settings = settings_;
  inputs.context = &settings_runtime_->context();
  inputs.settings_problem = load_problem_;
  if (own_launch_) inputs.launches.push_back(std::move(*std::exchange(own_launch_, std::nullopt)));
  for (auto& link : std::exchange(launch_queue_, {})) inputs.launches.push_back(std::move(link));
  inputs.lock = lock_;
  inputs.cli_server = cli_server_.get();
  workspace_ = build_workspace(std::move(inputs), std::move(wiring_), this);
  pages_->addWidget(workspace_);
  if (cli_failure) notify_cli_failure(*cli_failure);
}

void AppShell::notify_cli_failure(const QString& error) {
  // Run after the current update, so that the window's notification area settles with the
  // workspace.
  QTimer::singleShot(0, workspace_, [w = QPointer<Workspace>(workspace_), error] {
    if (w)
      shared::push_notification(w, {shared::NotificationKind::Error, i18n::localize("workspace.cli.start_failed"),
                                    error, std::nullopt, std::chrono::milliseconds(0)});
  });
}

StartupFailure::StartupFailure(const QString& error, QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "startup-failure");
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* heading = new QLabel(QStringLiteral("Korvane"), this);
  // From the size the font has on screen: the application font may be set in pixels, with no
  // point size of its own to scale.
  QFont font = heading->font();
  font.setPointSizeF(QFontInfo(font).pointSizeF() * 1.8);
  font.setBold(true);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(i18n::localize("app_lock.start_failed", {{"error", error.toStdString()}}), this);
  ui::set_element_id(text, "startup-failure-text");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumWidth(560);
  // Centred by stretches, not by an alignment: a widget placed with an alignment gets its
  // size hint's height, which cuts a wrapped text off at the top and bottom.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(text, 100);
  row->addStretch(1);
  column->addWidget(heading);
  column->addLayout(row);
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
  hooks.refresh_window = [window = window_] {
    if (window) window->update();
  };
  hooks.notify = [window = window_](const QString& text) {
    if (window) {
      shared::push_notification(
          window, {shared::NotificationKind::Error, QString(), text, std::nullopt, std::chrono::milliseconds(0)});
    } else {
      notify_on_stderr(text);
    }
  };
  // Running SFTP batches pick a new limit up at once.
  hooks.set_parallel_transfer_limit = [](unsigned limit) { ssh::sftp::set_parallel_transfer_limit(limit); };
  settings_runtime_ = new settings::SettingsRuntime(settings_, std::move(hooks), this);
  settings_runtime_->apply();
}

AppShell::~AppShell() {
  if (observing_lock_) lock_->entity().unobserve(lock_subscription_);
  // The terminals observe the settings runtime's values, so they go first.
  delete workspace_;
}

std::optional<QString> AppShell::start_cli_server() {
  const std::filesystem::path data_dir = startup::resolve_data_dir();
  QPointer<AppShell> self(this);
  auto server =
      cli::CliServer::start(startup::instance_pipe_name(data_dir), startup::instance_lock_path(data_dir), [self] {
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
  if (!cli_server_) return;
  auto requests = cli_server_->take_launch_requests();
  if (!requests) return;
  startup::activate_main_window(window_);
  for (auto& link : *requests) {
    // The workspace keeps them itself while the lock is shut.
    if (workspace_)
      workspace_->open_launch_link(std::move(link));
    else
      launch_queue_.push_back(std::move(link));
  }
}

}  // namespace korvane::workspace
