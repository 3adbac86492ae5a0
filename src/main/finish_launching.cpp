#include "main/finish_launching.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "app/shortcuts/install.h"
#include "app/startup/data_dir.h"
#include "app/startup/main_window.h"
#include "base/executor.h"
#include "i18n/i18n.h"
#include "web/curl_library.h"
#include "app/startup/language.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/app_shell.h"
#include "workspace/shell/main_window.h"

namespace korvane::app_main {
namespace fs = std::filesystem;

fs::path window_state_path() {
  return startup::resolve_data_dir() / "window.json";
}

std::string_view application_identity() {
  return startup::portable_root() ? "com.korvane.Korvane.Portable" : "com.korvane.Korvane";
}

void set_application_identity() {
  const std::string_view id = application_identity();
  QCoreApplication::setApplicationName(QStringLiteral("korvane"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
  const QString desktop_id = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
  QGuiApplication::setDesktopFileName(desktop_id);
}

void set_application_icon() {
  // The icon that the installation puts in the desktop's icon theme. Finding it reads the
  // theme's index files, which the first frame does not wait for.
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.korvane.Korvane")));
}

StartupLanguage load_settings_and_language(const std::function<settings::LoadedSettings()>& load,
                                           std::optional<std::string> system_language) {
  StartupLanguage result{load(), {}};
  result.language = std::string(startup::resolve_language(result.loaded.store->record().language, system_language));
  i18n::set_locale(result.language);
  if (result.language != "zh-CN") result.loaded = load();
  return result;
}

void connect_session_bus_early() {
  base::Executor::shared().post([] { (void)QDBusConnection::sessionBus(); });
}

void list_fonts_early() {
  base::Executor::shared().post([] { (void)QFontDatabase::families(); });
}

void on_finish_launching(std::optional<startup::OpenLink> launch, MainWindowSlot& slot) {
  settings::LoadedSettings loaded =
      load_settings_and_language(startup::load_startup_settings, startup::system_ui_language()).loaded;
  set_application_identity();
  // The defaults only; the user's own bindings and hotkey come when the settings are applied.
  app::shortcuts::init_shortcuts();
  app::shortcuts::install_system_hotkey();

  const auto saved = workspace::load_window_state(window_state_path());
  const auto snapshot = settings::settings_snapshot(*loaded.store);
  const workspace::WindowFlags flags{snapshot->window.remember_size, snapshot->window.remember_position};
  const workspace::WindowOptions options =
      workspace::compute_window_options(saved, flags, snapshot->interface.compact_mode);

  // The window opens from the event loop, right after this step returns.
  auto shared = std::make_shared<settings::LoadedSettings>(std::move(loaded));
  auto link = std::make_shared<std::optional<startup::OpenLink>>(std::move(launch));
  startup::wipe_url(launch);
  QTimer::singleShot(0, qApp, [options, shared, link, &slot] {
    open_main_window(options, std::move(*shared), std::move(*link), slot);
  });
}

namespace {

// Once the first frame is drawn, off the UI thread: a URL that a dialog reads there later
// would otherwise wait for the library's load.
void open_curl_after_first_frame() {
  base::Executor::shared().post([] { (void)web::open_curl(); });
}

}  // namespace

void save_window_place_on_quit(const MainWindowSlot& slot) {
  if (slot && (app::quit_requested() || slot->isVisible())) workspace::save_window_state(*slot, window_state_path());
}

void open_main_window(const workspace::WindowOptions& options, settings::LoadedSettings loaded,
                      std::optional<startup::OpenLink> launch, MainWindowSlot& slot) {
  slot = std::make_unique<workspace::MainWindow>();
  workspace::MainWindow& window = *slot;
  window.setMinimumSize(options.minimum_size);
  window.setGeometry(options.bounds.toRect());
  auto* shell = new workspace::AppShell(std::move(loaded.store), std::move(loaded.problem), std::move(launch), &window,
                                        workspace::program_wiring());
  window.setCentralWidget(shell);
  if (options.maximized) {
    window.showMaximized();
  } else {
    window.show();
  }
  // The layouts the show posted are done before the window's expose can paint it: its first
  // frame is the whole window, not its parts at their first small sizes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  shell->after_start_up_frame([] {
    set_application_icon();
    open_curl_after_first_frame();
  });
  app::set_main_window(&window);
}

}  // namespace korvane::app_main
