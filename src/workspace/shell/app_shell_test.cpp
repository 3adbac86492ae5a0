#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPoint>
#include <QPushButton>
#include <QMouseEvent>
#include <QObject>
#include <QRect>
#include <QTest>
#include <algorithm>
#include <future>
#include <optional>
#include <utility>

#include "app/startup/data_dir.h"
#include "app/tray/testing/tray_status.h"
#include "app/tray/tray.h"
#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "ssh/sftp/transfer_limit.h"
#include "app/startup/instance_id.h"
#include "cli/cli_server.h"
#include "cli/frame.h"
#include "cli/hand_over.h"
#include "cli/instance_socket.h"
#include "cli/reply.h"
#include "host/host_panel.h"
#include "terminal/qt/local_terminal_panel.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "shared/notifications.h"
#include "workspace/lock/app_lock.h"
#include "workspace/shell/main_window.h"
#include "workspace/lock/unlock_screen.h"
#include "shared/input.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/kit_style.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_panel.h"
#include "workspace/handlers/settings_handlers.h"
#include "shared/testing/widget_testing.h"
#include "workspace/chrome/window_state.h"
#include "workspace/shell/workspace.h"
#include "settings/testing/wait_for_saves.h"
#include "shared/testing/notices.h"
#include "workspace/shell/testing/app_shell_watch.h"
#include "workspace/shell/testing/workspace_watch.h"
#include "workspace/lock/testing/unlock_screen_watch.h"

namespace korvane::workspace {
namespace {

bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A lock whose keychain entry holds `record` (none: the lock is off); `read_already`: the
// record was read before the lock was made, as the program's start reads it.
std::shared_ptr<AppLock> lock_with(std::optional<base::SecretString> record = std::nullopt, bool read_already = false) {
  AppLockKeychain keychain;
  keychain.read = [record]() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> { return record; };
  if (read_already)
    keychain.answered = [record, once = true]() mutable -> std::optional<AppLockRead> {
      if (!std::exchange(once, false)) return std::nullopt;
      return AppLockRead(record);
    };
  keychain.write = [](const base::SecretString&) -> std::expected<void, std::string> { return {}; };
  return AppLock::create(std::move(keychain));
}

std::shared_ptr<AppLock> lock_with_password(std::string_view password, bool read_already = false) {
  return lock_with(write_app_lock_record({*make_app_lock_verifier(base::SecretString(password))}), read_already);
}

// A session file read by a start, for the user `name` on a port where nothing listens.
startup::OpenLink session_link(const std::string& name, std::optional<std::string> tab = std::nullopt) {
  const std::string text = "[CONNECTION]\nHost=127.0.0.1\nPort=9\n[CONNECTION:AUTHENTICATION]\nUserName=" + name;
  return startup::OpenLink{"", std::move(tab), startup::SessionFile{name + ".xsh", text}};
}

// The shown question that a launch request for the user `name` asks before it connects.
shared::Dialog* asking_to_connect(const std::string& name) {
  const QString question = QString::fromStdString("Connect to " + name + "@127.0.0.1:9?");
  shared::Dialog* found = nullptr;
  process_until([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "link-confirm-dialog")
        for (auto* label : d->findChildren<QLabel*>())
          if (label->text() == question) found = d;
    return found != nullptr;
  });
  return found;
}

TEST(AppShell, ServesTheInstanceSocketAndOpensHandedOverLinks) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto loaded = startup::load_startup_settings();

  MainWindow window;
  auto* shell =
      new AppShell(loaded.store, loaded.problem, session_link("first"), &window, program_wiring(), lock_with());
  window.setCentralWidget(shell);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Korvane");
  // The lock's record is read first, in the background; then the workspace is built.
  ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) != nullptr; }));
  EXPECT_EQ(ui::find_element<Workspace>(&window, "workspace"), testing::workspace(*shell));
  ASSERT_NE(testing::cli_server(*shell), nullptr);
  // Launch requests are opened once the workspace is in place.
  auto* first = asking_to_connect("first");
  ASSERT_NE(first, nullptr);
  first->reject();

  window.showMinimized();
  QApplication::processEvents();
  const std::string socket = startup::instance_pipe_name(startup::resolve_data_dir());
  ASSERT_TRUE(cli::forward_to_running_instance(socket, session_link("second", "T")));
  auto* second = asking_to_connect("second");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(window.isMinimized());
  // The tab name travelled with the request: it names the host.
  second->confirm();
  const auto& temporary = testing::workspace(*shell)->hosts()->data().temporary_hosts;
  ASSERT_EQ(temporary.size(), 1u);
  EXPECT_EQ(temporary.front().name, "T");

  // The shell is gone before a late activation arrives: nothing happens.
  delete shell;
  EXPECT_FALSE(cli::forward_to_running_instance(socket, std::nullopt));
  QApplication::processEvents();
}

// What waits for the start's own frame runs after the workspace's, not after the unlock
// screen's while the record is still being read.
TEST(AppShell, TheStartUpFrameIsTheOneAfterTheRecordIsRead) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto loaded = startup::load_startup_settings();
  // The read waits until the test lets it answer, also when the test stops early.
  struct Gate {
    std::promise<void> open;
    bool opened = false;
    void let_through() {
      if (!std::exchange(opened, true)) open.set_value();
    }
    ~Gate() { let_through(); }
  } gate;
  AppLockKeychain keychain;
  keychain.read = [held = gate.open.get_future().share()]() -> AppLockRead {
    held.wait();
    return std::nullopt;
  };
  keychain.write = [](const base::SecretString&) -> std::expected<void, std::string> { return {}; };

  MainWindow window;
  auto* shell =
      new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), AppLock::create(keychain));
  window.setCentralWidget(shell);
  window.show();
  bool workspace_when_run = false;
  int runs = 0;
  shell->after_start_up_frame([&] {
    ++runs;
    workspace_when_run = testing::workspace(*shell) != nullptr && testing::workspace(*shell)->isVisible();
  });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(process_until([&] { return testing::unlock_screen(*shell)->isVisible(); }));
  testing::unlock_screen(*shell)->repaint();
  QApplication::processEvents();
  EXPECT_EQ(runs, 0) << "the unlock screen shows while the record is read";

  gate.let_through();
  ASSERT_TRUE(process_until([&] { return runs > 0; }));
  EXPECT_TRUE(workspace_when_run);
  QApplication::processEvents();
  EXPECT_EQ(runs, 1);
}

// A record read before the shell was made (the read begun at the program's start) settles
// the lock at once: the window's first frame is the workspace, never the loading state.
TEST(AppShell, ARecordReadBeforeTheWindowMakesTheWorkspaceItsFirstFrame) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto loaded = startup::load_startup_settings();
  AppLockKeychain keychain;
  keychain.read = []() -> AppLockRead { return std::unexpected(AppLockReadFailure{"read again", false}); };
  keychain.answered = [once = true]() mutable -> std::optional<AppLockRead> {
    if (!std::exchange(once, false)) return std::nullopt;
    return AppLockRead(std::optional<base::SecretString>());  // no record: the lock is off
  };
  keychain.write = [](const base::SecretString&) -> std::expected<void, std::string> { return {}; };

  MainWindow window;
  auto* shell =
      new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), AppLock::create(keychain));
  ASSERT_NE(testing::workspace(*shell), nullptr) << "built with the shell, before any event";
  window.setCentralWidget(shell);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(process_until([&] { return testing::workspace(*shell)->isVisible(); }));
  QApplication::processEvents();
  EXPECT_EQ(testing::unlock_screen(*shell), nullptr) << "never made, so never drawn";

  // Turned on and shut later, the lock shows the screen made then, with the focus in it.
  const std::shared_ptr<AppLock>& lock = testing::lock(*shell);
  std::optional<std::optional<std::string>> enabled;
  ASSERT_FALSE(lock->submit_password_request(PasswordFormMode::Enable, base::SecretString(),
                                             base::SecretString("long enough password"),
                                             [&](std::optional<std::string> error) { enabled = std::move(error); }));
  ASSERT_TRUE(process_until([&] { return enabled.has_value(); }));
  ASSERT_FALSE(enabled->has_value()) << **enabled;
  lock->lock();
  ASSERT_NE(testing::unlock_screen(*shell), nullptr);
  EXPECT_TRUE(process_until([&] {
    return testing::unlock_screen(*shell)->isVisible() &&
           QApplication::focusWidget() == testing::password_field(*testing::unlock_screen(*shell));
  }));
  EXPECT_FALSE(testing::workspace(*shell)->isVisible());
}

TEST(AppShell, AppliesTheSettingsNowAndAfterEveryChange) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  const auto path = dir.write("settings.json", R"({"language":"en","transfers":{"parallel":5}})");
  auto loaded = settings::load_settings(path);
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock_with());
  window.setCentralWidget(shell);
  EXPECT_EQ(i18n::current_locale(), "en");
  EXPECT_TRUE(app::tray::testing::tray_status().installed);
  EXPECT_EQ(ssh::sftp::parallel_transfers.load(), 5u);

  settings::update_settings(*loaded.store, [](settings::AppSettings& s) {
    s.language = settings::UiLanguage::Ja;
    s.transfers.parallel = 8;
  });
  EXPECT_EQ(i18n::current_locale(), "ja");
  EXPECT_EQ(ssh::sftp::parallel_transfers.load(), 8u) << "the SFTP batches' limit follows the setting";
  settings::testing::wait_for_saves(*loaded.store);
  EXPECT_NE(base::read_file(path).value().find("\"ja\""), std::string::npos);
  window.close();
}

// Settings' Compact mode reaches the bars at once: a shorter title bar with small buttons
// and a status bar of 1 px padding, and back.
TEST(AppShell, CompactModeResizesTheBarsAtOnce) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  auto loaded = settings::load_settings(dir.write("settings.json", R"({"language":"en"})"));
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock_with());
  window.setCentralWidget(shell);
  window.show();
  ASSERT_TRUE(
      process_until([&] { return testing::workspace(*shell) != nullptr && testing::workspace(*shell)->isVisible(); }));
  auto* title_bar = window.findChild<QWidget*>("title-bar");
  auto* status_bar = window.findChild<QWidget*>("status-bar");
  ASSERT_TRUE(title_bar && status_bar);
  const int full_height = title_bar->height();
  const int full_padding = status_bar->layout()->contentsMargins().top();
  ASSERT_GT(full_height, 28);
  for (const bool compact : {true, false}) {
    settings::update_settings(*loaded.store, [&](settings::AppSettings& s) { s.interface.compact_mode = compact; });
    ASSERT_TRUE(process_until([&] { return title_bar->height() == (compact ? 28 : full_height); }))
        << "compact " << compact << ": " << title_bar->height();
    EXPECT_EQ(status_bar->layout()->contentsMargins().top(), compact ? 1 : full_padding);
  }
  window.close();
}

// The theme switch in the title bar shows where it leads: to dark from a light theme, and back.
TEST(AppShell, TheThemeSwitchFollowsTheTheme) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  auto loaded = settings::load_settings(dir.write("settings.json", R"({"language":"en","appearance":"light"})"));
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock_with());
  window.setCentralWidget(shell);
  window.show();
  ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) != nullptr; }));
  auto* toggle = window.findChild<QWidget*>("theme-toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->toolTip(), "Switch to dark");
  for (const char* next : {"Switch to light", "Switch to dark"}) {
    ui::dispatch_action(toggle, ui::ActionValue(app::make_action(app::ActionId::ToggleTheme)));
    QApplication::processEvents();
    EXPECT_EQ(toggle->toolTip(), next);
  }
  window.close();
}

TEST(AppShell, SavesTheWindowsPlaceOnEveryCloseRequest) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  const auto path = startup::resolve_data_dir() / "window.json";
  std::filesystem::remove(path);
  auto loaded = startup::load_startup_settings();
  MainWindow window;
  window.setCentralWidget(
      new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock_with()));
  window.setGeometry(40, 60, 1000, 700);
  window.show();
  QApplication::processEvents();
  window.close();
  auto saved = load_window_state(path);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, static_cast<float>(window.width()));
  EXPECT_EQ(saved->height, static_cast<float>(window.height()));
  EXPECT_FALSE(saved->maximized);
  ASSERT_TRUE(saved->display);
  EXPECT_EQ(saved->display->size(), 36u);
}

// A shown window whose shell has a lock with a password, on a private runtime folder.
struct ShownLockedShell {
  ShownLockedShell() {
    shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock);
    window.setCentralWidget(shell);
    window.show();
    window.activateWindow();
  }
  testsupport::TempDir runtime{"korvane-runtime"};
  testsupport::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  settings::LoadedSettings loaded = startup::load_startup_settings();
  MainWindow window;
  std::shared_ptr<AppLock> lock = lock_with_password("open sesame");
  AppShell* shell = nullptr;
};

TEST(AppShell, ALockedStartShowsOnlyTheUnlockScreenAndBuildsTheWorkspaceAtUnlock) {
  i18n::set_locale("en");
  ShownLockedShell started;
  MainWindow& window = started.window;
  const auto& lock = started.lock;
  AppShell* shell = started.shell;
  // The lock icon, title and description stand in every state, the record's loading too.
  auto stands = [&](const char* id) {
    auto* element = ui::find_element<QWidget>(testing::unlock_screen(*shell), id);
    return element && element->isVisibleTo(testing::unlock_screen(*shell));
  };
  for (const char* id : {"app-lock-icon", "app-lock-title", "app-lock-description"}) EXPECT_TRUE(stands(id)) << id;
  // The window's title row stays with the name while the workspace, which draws it, is not there.
  auto* title_bar = ui::find_element<QWidget>(testing::unlock_screen(*shell), "app-lock-title-bar");
  ASSERT_NE(title_bar, nullptr);
  EXPECT_TRUE(title_bar->isVisibleTo(testing::unlock_screen(*shell)));
  ASSERT_NE(title_bar->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(title_bar->findChild<QLabel*>()->text(), "Korvane");
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  EXPECT_TRUE(lock->state().locked);
  ASSERT_NE(app_lock(), nullptr);
  EXPECT_TRUE(app_lock()->state().locked) << "the app-wide lock is the shell's";
  EXPECT_EQ(testing::workspace(*shell), nullptr);
  UnlockScreen* screen = testing::unlock_screen(*shell);
  ASSERT_TRUE(screen && screen->isVisible());
  for (const char* id : {"app-lock-icon", "app-lock-title", "app-lock-description"}) EXPECT_TRUE(stands(id)) << id;
  EXPECT_EQ(ui::find_element<QLabel>(screen, "app-lock-description")->text(),
            i18n::localize("app_lock.unlock_description"));
  // A second start hands a link over while locked: the window comes forward, the link waits.
  window.showMinimized();
  QApplication::processEvents();
  const std::string socket = startup::instance_pipe_name(startup::resolve_data_dir());
  ASSERT_TRUE(cli::forward_to_running_instance(socket, session_link("later")));
  ASSERT_TRUE(process_until([&] { return testing::launch_queue(*shell).size() == 1; }));
  EXPECT_FALSE(window.isMinimized());

  // Typed and entered from the keyboard alone: the field has the focus.
  ASSERT_TRUE(process_until([&] { return QApplication::focusWidget() == testing::password_field(*screen); }));
  EXPECT_EQ(testing::password_field(*screen), ui::find_element<QWidget>(screen, "app-lock-password"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(testing::password_field(*screen), &enter);
  auto* error = ui::find_element<QLabel>(screen, "app-lock-error");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisibleTo(screen));
  EXPECT_EQ(error->text(), "Enter the app lock password.");
  EXPECT_FALSE(lock->state().busy) << "nothing typed reads nothing";
  testing::password_field(*screen)->setText("wrong one");
  QApplication::sendEvent(testing::password_field(*screen), &enter);
  ASSERT_TRUE(process_until([&] { return !lock->state().busy; }));
  EXPECT_TRUE(lock->state().locked);
  EXPECT_TRUE(testing::password_field(*screen)->text().isEmpty()) << "a refused password is not kept";
  EXPECT_EQ(error->text(), "The app lock password is incorrect. Try again.");
  for (const char* id : {"app-lock-trap", "app-lock-screen", "app-lock-unlock"})
    EXPECT_NE(ui::find_element<QWidget>(shell, id), nullptr) << id;
  EXPECT_EQ(testing::workspace(*shell), nullptr);

  testing::password_field(*screen)->setText("open sesame");
  QApplication::sendEvent(testing::password_field(*screen), &enter);
  ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) != nullptr; }));
  EXPECT_FALSE(lock->state().locked);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_TRUE(testing::workspace(*shell)->isVisible());
  // The link handed over while locked is opened once the workspace is in place.
  ASSERT_NE(asking_to_connect("later"), nullptr);
  EXPECT_TRUE(testing::launch_queue(*shell).empty());
  window.close();
}

// How many columns of a button's grab, inside its edge, hold its label or a mark: pixels
// away from the colour of its face.
int inked_columns(const QImage& image) {
  const int edge = shared::kit_style().px(0.375);
  const QColor face = image.pixelColor(edge, image.height() / 2);
  int first = image.width(), last = -1;
  for (int x = edge; x < image.width() - edge; ++x)
    if (shared::testing::pixels_near(image, face, QRect(x, edge, 1, image.height() - 2 * edge), 60) <
        image.height() - 2 * edge) {
      first = std::min(first, x);
      last = std::max(last, x);
    }
  return last < first ? 0 : last - first + 1;
}

// The unlock screen's column, its texts' sizes, and the Unlock button turning while the
// password is checked.
TEST(AppShell, TheUnlockScreenIsAColumnOfItsOwnSizesAndItsButtonTurnsWhileChecking) {
  i18n::set_locale("en");
  ShownLockedShell started;
  started.window.resize(1200, 800);
  ASSERT_TRUE(process_until([&] { return !started.lock->state().loading; }));
  QApplication::processEvents();
  UnlockScreen* screen = testing::unlock_screen(*started.shell);
  const auto& style = shared::kit_style();
  auto* column = ui::find_element<QWidget>(screen, "app-lock-column");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->width(), style.px(20));
  // The screen's stack fills the window under the trap.
  auto* stack = ui::find_element<QWidget>(screen, "app-lock-screen");
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->size(), screen->size());
  auto* icon = ui::find_element<QWidget>(screen, "app-lock-icon");
  auto* title = ui::find_element<QLabel>(screen, "app-lock-title");
  auto* description = ui::find_element<QLabel>(screen, "app-lock-description");
  ASSERT_TRUE(icon && title && description);
  EXPECT_EQ(title->geometry().top() - icon->geometry().bottom() - 1, style.px(1));
  EXPECT_EQ(description->geometry().top() - title->geometry().bottom() - 1, style.px(1));
  // The sizes the labels draw with, once the sheet has given them.
  EXPECT_NEAR(QFontInfo(title->font()).pixelSize(), style.px(1.25), 1);
  EXPECT_GE(title->font().weight(), QFont::DemiBold);
  EXPECT_NEAR(QFontInfo(description->font()).pixelSize(), style.px(0.875), 1);
  // The field is named by a label above it, not only by a hint that typing takes away.
  QWidget* field = testing::password_field(*screen);
  const QLabel* named = nullptr;
  for (auto* label : screen->findChildren<QLabel*>())
    if (label->buddy() == field && label->isVisibleTo(screen)) named = label;
  ASSERT_NE(named, nullptr) << "the password field has no label";
  EXPECT_EQ(named->text(), "App lock password");
  EXPECT_LE(named->mapTo(screen, QPoint(0, named->height())).y(), field->mapTo(screen, QPoint(0, 0)).y());

  auto* unlock = ui::find_element<shared::Button>(screen, "app-lock-unlock");
  ASSERT_NE(unlock, nullptr);
  const int idle = inked_columns(unlock->grab().toImage());
  testing::password_field(*screen)->setText("wrong one");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(testing::password_field(*screen), &enter);
  // The answer comes back through the event loop: until then the check is on.
  ASSERT_TRUE(started.lock->state().busy);
  EXPECT_FALSE(unlock->isEnabled());
  EXPECT_GE(inked_columns(unlock->grab().toImage()), idle + style.px(1)) << "a turning mark beside the label";
  ASSERT_TRUE(process_until([&] { return !started.lock->state().busy; }));
  EXPECT_TRUE(unlock->isEnabled());
  EXPECT_EQ(inked_columns(unlock->grab().toImage()), idle);
}

// A record that cannot be read: the reason in the danger colour, with Retry.
TEST(AppShell, AFailedReadIsSaidInTheDangerColour) {
  i18n::set_locale("en");
  testsupport::TempDir runtime{"korvane-runtime"};
  testsupport::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  auto loaded = startup::load_startup_settings();
  AppLockKeychain keychain;
  keychain.read = []() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> {
    return std::unexpected(AppLockReadFailure{"the system keychain is locked or denied access", false});
  };
  keychain.write = [](const base::SecretString&) -> std::expected<void, std::string> { return {}; };
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(),
                             AppLock::create(std::move(keychain)));
  window.setCentralWidget(shell);
  window.resize(1200, 800);
  window.show();
  auto* failed = ui::find_element<QLabel>(testing::unlock_screen(*shell), "app-lock-load-error");
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(process_until([&] { return failed->isVisible(); }));
  EXPECT_TRUE(failed->text().contains("denied access")) << failed->text().toStdString();
  EXPECT_NE(ui::find_element<QWidget>(testing::unlock_screen(*shell), "app-lock-retry"), nullptr);
  EXPECT_NEAR(QFontInfo(failed->font()).pixelSize(), shared::kit_style().px(0.875), 1);
  EXPECT_GT(shared::testing::pixels_near(failed->grab().toImage(), shared::tone_color("danger")), 20);
  window.close();
}

// "Lock now" in Settings has the keys again after the unlock, with its ring drawn: its row
// enables the button again only once the password is checked, after the lock opens.
TEST(AppShell, TheSettingsLockNowButtonHasTheFocusAgainAfterTheUnlock) {
  i18n::set_locale("en");
  ShownLockedShell started;
  const auto& lock = started.lock;
  AppShell* shell = started.shell;
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(
      process_until([&] { return testing::workspace(*shell) != nullptr && testing::workspace(*shell)->isVisible(); }));
  auto* settings = open_settings_tab(*testing::workspace(*shell));
  ASSERT_NE(settings, nullptr);
  const auto general = std::ranges::find(settings_panel::SETTINGS_CATEGORIES, std::string_view("application"),
                                         &settings_panel::CategoryEntry::id);
  settings->show_category(std::size_t(general - settings_panel::SETTINGS_CATEGORIES.begin()));
  QPushButton* lock_now = nullptr;
  ASSERT_TRUE(process_until([&] {
    lock_now = ui::find_element<QPushButton>(settings, "app-lock-now");
    return lock_now && lock_now->isVisible() && lock_now->isEnabled();
  }));
  QTest::mouseClick(lock_now, Qt::LeftButton);
  ASSERT_TRUE(lock->state().locked);
  QWidget* password = testing::password_field(*testing::unlock_screen(*shell));
  ASSERT_TRUE(process_until([&] { return QApplication::focusWidget() == password; }));
  QTest::keyClicks(password, "open sesame");
  QTest::keyClick(password, Qt::Key_Return);
  ASSERT_TRUE(process_until([&] { return !lock->state().locked; }));
  EXPECT_TRUE(process_until([&] { return QApplication::focusWidget() == lock_now; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  EXPECT_EQ(lock_now->grab().toImage().pixelColor(0, lock_now->height() / 2), shared::kit_style().color("foreground"));
}

// The shell unlocked, its workspace shown and a local shell opened in it (a bare start opens
// no tab) to hold the focus; none when one of those does not come.
Workspace* unlocked_with_a_terminal(ShownLockedShell& started) {
  if (!process_until([&] { return !started.lock->state().loading; })) return nullptr;
  started.lock->unlock(base::SecretString("open sesame"));
  AppShell* shell = started.shell;
  if (!process_until([&] { return testing::workspace(*shell) != nullptr && testing::workspace(*shell)->isVisible(); }))
    return nullptr;
  Workspace* workspace = testing::workspace(*shell);
  workspace->open_local_terminal_tab(workspace->start_local_shell());
  if (!process_until([&] { return !workspace->terminals().local_keys().empty(); })) return nullptr;
  return workspace;
}

TEST(AppShell, LockingAgainGivesTheFocusBackAndHidesTheWindowsDialogsAndNotices) {
  i18n::set_locale("en");
  ShownLockedShell started;
  MainWindow& window = started.window;
  const auto& lock = started.lock;
  AppShell* shell = started.shell;
  Workspace* workspace = unlocked_with_a_terminal(started);
  ASSERT_NE(workspace, nullptr);
  ASSERT_TRUE(process_until([&] { return QApplication::focusWidget() != nullptr; }));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  ASSERT_TRUE(workspace->isAncestorOf(focused));
  lock->lock();
  EXPECT_NE(QApplication::focusWidget(), focused);
  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().locked; }));
  EXPECT_TRUE(process_until([&] { return QApplication::focusWidget() == focused; })) << "the focus is where it was";

  // Nothing behind the lock is visible: neither the dialogs of the window nor its notices.
  auto covered = [&] {
    auto* area = shared::notification_area(&window);
    return !area->isVisible() || area->geometry().isEmpty();
  };
  QDialog dialog(workspace);
  dialog.show();
  shared::push_notification(&window, {shared::NotificationKind::Info, QString(), "host db1 is up", std::nullopt,
                                      std::chrono::milliseconds(0)});
  QApplication::processEvents();

  // The lock action from the workspace's own key path.
  ASSERT_TRUE(ui::dispatch_action(focused, app::action_value(app::ActionId::LockApp)));
  EXPECT_TRUE(lock->state().locked);
  EXPECT_FALSE(workspace->isVisible());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(covered());
  EXPECT_TRUE(testing::unlock_screen(*shell)->isVisible());
  // Launch requests wait, unread, while locked.
  workspace->open_launch_link(startup::OpenLink{"not a link", {}, {}});
  EXPECT_EQ(testing::pending_launches(*workspace).size(), 1u);
  // A notice that comes meanwhile stays behind the lock too.
  shared::push_notification(
      &window, {shared::NotificationKind::Info, QString(), "later", std::nullopt, std::chrono::milliseconds(0)});
  window.resize(window.size() + QSize(10, 10));
  QApplication::processEvents();
  EXPECT_TRUE(covered());

  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().locked; }));
  EXPECT_TRUE(workspace->isVisible());
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_TRUE(process_until([&] { return !covered(); }));
  EXPECT_TRUE(testing::pending_launches(*workspace).empty());
  // Read only now, the request that waited is refused now, with the reader's reason.
  const auto toasts = shared::testing::toasts(shared::notification_area(&window));
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back()->notification().title, "Couldn’t open the link");
  EXPECT_FALSE(toasts.back()->notification().message.isEmpty());
  window.close();
}

// The lock shuts while another window is in front, as the idle time does: the unlock gives
// the keys back to the element that had them before the window lost them.
TEST(AppShell, ALockWhileAnotherWindowIsInFrontGivesTheFocusBackToWhereItWas) {
  i18n::set_locale("en");
  ShownLockedShell started;
  MainWindow& window = started.window;
  const auto& lock = started.lock;
  AppShell* shell = started.shell;
  Workspace* workspace = unlocked_with_a_terminal(started);
  ASSERT_NE(workspace, nullptr);
  // Once the start has placed its own focus, the terminal takes the keys.
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QWidget* terminal = workspace->terminals().local(workspace->terminals().local_keys().front());
  terminal->setFocus();
  ASSERT_TRUE(
      process_until([&] { return terminal->isAncestorOf(QApplication::focusWidget()) || terminal->hasFocus(); }));
  QWidget* focused = QApplication::focusWidget();
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(process_until([&] { return QApplication::activeWindow() == &other; }));
  lock->lock();
  QApplication::processEvents();
  window.activateWindow();
  ASSERT_TRUE(process_until([&] { return QApplication::activeWindow() == &window; }));
  ASSERT_TRUE(process_until(
      [&] { return QApplication::focusWidget() == testing::password_field(*testing::unlock_screen(*shell)); }));
  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return !lock->state().locked; }));
  EXPECT_TRUE(process_until([&] { return QApplication::focusWidget() == focused; }))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
  window.close();
}

// Input reaches the idle time through the shell: a button release counts; input that
// comes after the idle time ran out locks, and the workspace never sees it.
TEST(AppShell, InputMovesTheIdleTimeOnAndLateInputLocks) {
  struct KeyCount : QObject {
    int keys = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) ++keys;
      return false;
    }
  };
  i18n::set_locale("en");
  ShownLockedShell started;
  settings::update_settings(*started.loaded.store, [](settings::AppSettings& s) { s.app_lock_idle_minutes = 5; });
  const auto& lock = started.lock;
  ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
  lock->unlock(base::SecretString("open sesame"));
  ASSERT_TRUE(process_until([&] { return testing::workspace(*started.shell) && !lock->state().locked; }));
  Workspace* workspace = testing::workspace(*started.shell);

  const auto a_while_ago = AppLock::Clock::now() - std::chrono::minutes(2);
  lock->restart_idle(a_while_ago);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(workspace, &release);
  EXPECT_GT(*lock->last_activity(), a_while_ago);

  KeyCount seen;
  workspace->installEventFilter(&seen);
  lock->restart_idle(AppLock::Clock::now() - std::chrono::minutes(6));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(workspace, &key);
  EXPECT_TRUE(lock->state().locked);
  EXPECT_EQ(seen.keys, 0) << "the key that locked went no further";
  workspace->removeEventFilter(&seen);
  started.window.close();
}

TEST(AppShell, TheCommandLineAllowedWhileLockedBuildsTheWorkspaceBehindTheLock) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  struct Case {
    const char* settings;
    bool built_while_locked;
    bool read_before_the_shell;  // the record read at the program's start, before the window
  };
  const Case cases[] = {
      {R"({"external_cli":{"enabled":true},"app_lock_allow_cli":true})", true, false},
      {R"({"external_cli":{"enabled":true},"app_lock_allow_cli":true})", true, true},
      {R"({"external_cli":{"enabled":false},"app_lock_allow_cli":true})", false, false},
      {R"({"external_cli":{"enabled":true},"app_lock_allow_cli":false})", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_before_the_shell ? "read before the shell" : "read by the shell");
    auto loaded = settings::load_settings(dir.write("settings.json", c.settings));
    MainWindow window;
    auto lock = lock_with_password("pw", c.read_before_the_shell);
    auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock);
    window.setCentralWidget(shell);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(process_until([&] { return !lock->state().loading; })) << c.settings;
    EXPECT_TRUE(lock->state().locked);
    EXPECT_EQ(testing::workspace(*shell) != nullptr, c.built_while_locked) << c.settings;
    if (testing::workspace(*shell)) {
      EXPECT_FALSE(testing::workspace(*shell)->isVisible()) << c.settings;
    }
    EXPECT_TRUE(testing::unlock_screen(*shell)->isVisible()) << c.settings;
    // The workspace behind the lock takes no keys, also once it has settled: the password is
    // typed where it belongs.
    ASSERT_TRUE(process_until([&] {
      return QApplication::focusWidget() == testing::password_field(*testing::unlock_screen(*shell));
    })) << c.settings;
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), testing::password_field(*testing::unlock_screen(*shell))) << c.settings;
    if (testing::workspace(*shell)) {
      ui::find_element<QWidget>(testing::workspace(*shell), "host-empty-new")->setFocus();
      EXPECT_EQ(QApplication::focusWidget(), testing::password_field(*testing::unlock_screen(*shell))) << c.settings;
    }
    EXPECT_EQ(testing::cli_server(*shell)->serving(), c.built_while_locked) << c.settings;
    lock->unlock(base::SecretString("pw"));
    ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) && !lock->state().locked; })) << c.settings;
    // The keys go where the workspace's start puts them, however it was built.
    EXPECT_TRUE(process_until([&] {
      return QApplication::focusWidget() &&
             testing::workspace(*shell)->host_panel()->isAncestorOf(QApplication::focusWidget());
    })) << c.settings;
    EXPECT_EQ(testing::cli_server(*shell)->serving(), settings::settings_snapshot(*loaded.store)->external_cli.enabled)
        << c.settings;
    // The switch on the settings tab reaches the server at once, both ways.
    const bool enabled = settings::settings_snapshot(*loaded.store)->external_cli.enabled;
    for (bool on : {!enabled, enabled}) {
      settings::update_settings(*loaded.store, [&](settings::AppSettings& s) { s.external_cli.enabled = on; });
      EXPECT_EQ(testing::cli_server(*shell)->serving(), on) << c.settings;
    }
    lock->lock();
    EXPECT_EQ(testing::cli_server(*shell)->serving(), c.built_while_locked) << c.settings;
    window.close();
  }
}

// What the running app answers a listing on its socket; empty when it does not.
std::string list_over_socket() {
  auto connection = cli::connect_instance_socket(startup::instance_pipe_name(startup::resolve_data_dir()));
  if (!connection || !cli::write_cli_json_frame(connection->get(), R"({"version":2,"request":{"type":"list"}})"))
    return {};
  cli::FrameReader reader(connection->get());
  auto frame = reader.read_frame();
  if (!frame || !*frame) return {};
  return std::string(reinterpret_cast<const char*>((*frame)->payload.data()), (*frame)->payload.size());
}

// A command line turned on but held back by the lock is refused with the code of one
// turned off, and a text that says why: before the first unlock and after a later lock.
TEST(AppShell, TheCommandIsToldWhetherTheLockOrTheSettingRefusesIt) {
  i18n::set_locale("en");
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  struct Case {
    const char* settings;
    const char* while_locked;
    const char* while_open;  // empty: served
  };
  const Case cases[] = {
      {R"({"external_cli":{"enabled":true},"app_lock_allow_cli":false})", "cli.server.locked", ""},
      {R"({"external_cli":{"enabled":false},"app_lock_allow_cli":false})", "cli.server.not_enabled",
       "cli.server.not_enabled"},
  };
  const auto refusal = [](const char* key) {
    return cli::write_cli_reply(cli::CliError{cli::CliErrorCode::NotEnabled, i18n::localize(key).toStdString()});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    auto loaded = settings::load_settings(dir.write("settings.json", c.settings));
    MainWindow window;
    auto lock = lock_with_password("pw");
    auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock);
    window.setCentralWidget(shell);
    window.show();
    ASSERT_TRUE(process_until([&] { return !lock->state().loading; }));
    ASSERT_EQ(testing::workspace(*shell), nullptr);
    EXPECT_EQ(list_over_socket(), refusal(c.while_locked));
    lock->unlock(base::SecretString("pw"));
    ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) && !lock->state().locked; }));
    if (*c.while_open) {
      EXPECT_EQ(list_over_socket(), refusal(c.while_open));
    } else {
      EXPECT_TRUE(list_over_socket().starts_with(R"({"type":"hosts")"));
    }
    lock->lock();
    EXPECT_EQ(list_over_socket(), refusal(c.while_locked));
    window.close();
  }
}

// A socket that cannot be served leaves the program running without the command line and
// says so, the data folder still held: a second start waits for it in vain, then tells why.
TEST(AppShell, AServerThatCannotStartLeavesTheWorkspaceRunningAndTheFolderHeld) {
  i18n::set_locale("en");
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir data("korvane-data");
  testsupport::ScopedEnv data_env("KORVANE_DATA_DIR", data.path().string());
  runtime.write("korvane", "a file where the sockets' folder goes\n");
  // As the program's start does, before any window.
  ASSERT_EQ(cli::claim_instance(data.path(), std::nullopt), cli::InstanceClaim::Ours);

  auto loaded = startup::load_startup_settings();
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), lock_with());
  window.setCentralWidget(shell);
  window.show();
  ASSERT_TRUE(process_until([&] { return testing::workspace(*shell) != nullptr; }));
  EXPECT_EQ(testing::cli_server(*shell), nullptr);
  EXPECT_EQ(ui::find_element<QWidget>(&window, "startup-failure"), nullptr);
  const auto told = [&] {
    for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
      if (toast->notification().title == "The external CLI couldn’t start" &&
          toast->notification().kind == shared::NotificationKind::Error && !toast->notification().message.isEmpty())
        return true;
    return false;
  };
  EXPECT_TRUE(process_until(told));

  // The lock stays with the running copy, which never listens.
  const auto lock_path = startup::instance_lock_path(data.path());
  EXPECT_EQ(cli::claim_instance(data.path(), std::nullopt), cli::InstanceClaim::Unclaimed);
  // Held as by another process from here on: a second window on the folder stops at once.
  auto first_lock = cli::take_claimed_lock(lock_path);
  ASSERT_TRUE(first_lock);
  auto again = startup::load_startup_settings();
  MainWindow second_window;
  auto* second = new AppShell(again.store, again.problem, std::nullopt, &second_window, program_wiring(), lock_with());
  second_window.setCentralWidget(second);
  auto* failure = ui::find_element<QLabel>(&second_window, "startup-failure-text");
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->text().contains(i18n::localize("cli.server.another_app"))) << failure->text().toStdString();
  QApplication::processEvents();
  EXPECT_EQ(testing::workspace(*second), nullptr);
  window.close();
}

}  // namespace
}  // namespace korvane::workspace
