// Starts the real program: the first start for a data folder serves it, a second start
// for the same folder hands over and ends, another folder runs as its own instance.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/startup/instance_id.h"
#include "base/atomic_file.h"
#include "base/read_rest.h"
#include "cli/instance_socket.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Program : public testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KORVANE_BINARY_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    binary_ = fs::path(build) / "korvane";
    ASSERT_TRUE(fs::exists(binary_)) << binary_;
  }

  std::vector<std::string> env_for(const fs::path& data_dir) const {
    return {"QT_QPA_PLATFORM=offscreen", "KORVANE_DATA_DIR=" + data_dir.string(),
            "XDG_RUNTIME_DIR=" + runtime_.path().string(), "HOME=" + home_.path().string(),
            // The program is started and killed here; its exit-time leak check is not what is tested.
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::string socket_for(const fs::path& data_dir) const {
    testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime_.path().string());
    return startup::instance_pipe_name(data_dir);
  }

  static bool is_socket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  // The instance is up once it serves its socket, and it says nothing while doing so.
  static bool wait_until_serving(testsupport::ChildProcess& child, const std::string& socket) {
    return testsupport::wait_until([&] { return is_socket(socket) || !child.running(); }, 30s) && child.running();
  }

  testsupport::TempDir runtime_{"korvane-runtime"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::TempDir data_a_{"korvane-data-a"};
  testsupport::TempDir data_b_{"korvane-data-b"};
  testsupport::TempDir logs_{"korvane-logs"};
  fs::path binary_;
};

TEST_F(Program, SecondStartForTheSameFolderHandsOver) {
  // A data folder that does not exist yet: the first start makes it and locks it.
  const fs::path data = data_a_.path() / "new";
  const std::string socket_a = socket_for(data);
  testsupport::ChildProcess first({binary_.string()}, logs_.path() / "first.log", env_for(data));
  ASSERT_TRUE(wait_until_serving(first, socket_a)) << base::read_file(logs_.path() / "first.log").value_or("");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(fs::is_regular_file(data / "instance.lock"));
  EXPECT_FALSE(fs::exists(data / "settings.json")) << "starting writes no settings";

  auto second = testsupport::run({binary_.string(), "-newwin", "user@srv"}, 30s, env_for(data));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.output, "");
  auto bare = testsupport::run({binary_.string()}, 30s, env_for(data));
  EXPECT_EQ(bare.exit_code, 0);
  EXPECT_EQ(bare.output, "");
  EXPECT_TRUE(first.running());

  // Another data folder is another instance with its own socket.
  const std::string socket_b = socket_for(data_b_.path());
  ASSERT_NE(socket_a, socket_b);
  testsupport::ChildProcess third({binary_.string()}, logs_.path() / "third.log", env_for(data_b_.path()));
  ASSERT_TRUE(wait_until_serving(third, socket_b)) << base::read_file(logs_.path() / "third.log").value_or("");
  std::this_thread::sleep_for(300ms);  // a while in which a wrongly refused start would end
  EXPECT_TRUE(third.running());
  EXPECT_TRUE(first.running());
}

// Other users' processes may read a process's arguments for its whole life.
TEST_F(Program, ALinksPasswordIsGoneFromTheProgramsArguments) {
  const std::string link = "ssh://user:hunter2@127.0.0.1:9/x";
  testsupport::ChildProcess first({binary_.string(), "-newtab", "Box", link}, logs_.path() / "first.log",
                                  env_for(data_a_.path()));
  ASSERT_TRUE(wait_until_serving(first, socket_for(data_a_.path())))
      << base::read_file(logs_.path() / "first.log").value_or("");
  std::ifstream in("/proc/" + std::to_string(first.pid()) + "/cmdline", std::ios::binary);
  const std::string cmdline = base::read_rest(in);
  EXPECT_EQ(cmdline.find("hunter2"), std::string::npos);
  // The rest of the link stays; the password's bytes became NULs at its end.
  const std::string expected = binary_.string() + std::string("\0-newtab\0Box\0ssh://user@127.0.0.1:9/x", 37) +
                               std::string(std::string_view(":hunter2").size() + 1, '\0');
  EXPECT_EQ(cmdline, expected);
}

TEST_F(Program, SocketLeftByACrashDoesNotBlockTheNextStart) {
  const std::string socket_a = socket_for(data_a_.path());
  {
    testsupport::ChildProcess crashed({binary_.string()}, {}, env_for(data_a_.path()));
    ASSERT_TRUE(wait_until_serving(crashed, socket_a));
    ::kill(crashed.pid(), SIGKILL);
    crashed.wait_for(10s);
  }
  ASSERT_TRUE(is_socket(socket_a));  // left behind
  EXPECT_FALSE(cli::connect_instance_socket(socket_a));

  testsupport::ChildProcess next({binary_.string()}, logs_.path() / "next.log", env_for(data_a_.path()));
  // The new instance replaces the dead socket with one that answers.
  bool serving = false;
  testsupport::wait_until(
      [&] { return (serving = cli::connect_instance_socket(socket_a).has_value()) || !next.running(); }, 30s);
  ASSERT_TRUE(serving) << base::read_file(logs_.path() / "next.log").value_or("");
  auto probe = testsupport::run({binary_.string(), "ssh://srv"}, 30s, env_for(data_a_.path()));
  EXPECT_EQ(probe.exit_code, 0);
  EXPECT_EQ(probe.output, "");
  EXPECT_TRUE(next.running());
}

TEST_F(Program, SettingsThatCannotBeReadAreReportedOnStandardError) {
  ASSERT_TRUE(base::write_file_atomically(data_a_.path() / "settings.json", "{ not json"));
  std::vector<std::string> env = env_for(data_a_.path());
  env.push_back("LANGUAGE=en");
  testsupport::ChildProcess first({binary_.string()}, logs_.path() / "first.log", env);
  ASSERT_TRUE(wait_until_serving(first, socket_for(data_a_.path())));
  // Printed while the shell is built, before the socket is served.
  const std::string log = base::read_file(logs_.path() / "first.log").value_or("");
  EXPECT_NE(log.find("korvane: Couldn’t read the settings, so this session uses the defaults: "), std::string::npos)
      << log;
  EXPECT_EQ(*base::read_file(data_a_.path() / "settings.json.damaged"), "{ not json");
}

// The names in `dir`, but for the grabs that other tests running beside this one save there.
std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() != ".png") names.insert(entry.path().filename().string());
  return names;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A data folder it cannot use does not keep the program from starting: it runs on with
// its hosts in memory, whatever keeps it from the folder.
TEST_F(Program, AFolderItCannotUseStillStartsTheWorkspace) {
  const fs::path file = data_a_.path() / "plain-file";
  ASSERT_TRUE(base::write_file_atomically(file, "x"));
  const std::string log = (logs_.path() / "start.log").string();
  std::vector<std::string> env = env_for(file / "data");
  env.push_back("LANGUAGE=en");
  testsupport::ChildProcess started({binary_.string()}, log, env);
  // The hosts database is opened with the workspace, which a start-failure page never builds.
  const auto said = [&](std::string_view text) {
    return base::read_file(log).value_or("").find(text) != std::string::npos;
  };
  ASSERT_TRUE(testsupport::wait_until(
      [&] { return said("korvane: cannot open the local database: ") || !started.running(); }, 30s))
      << base::read_file(log).value_or("");
  EXPECT_TRUE(started.running()) << base::read_file(log).value_or("");
  EXPECT_TRUE(said("korvane: Settings can’t be saved, so changes last only until Korvane quits: "))
      << base::read_file(log).value_or("");
}

// A folder the user may read but not write: the settings in it are read, and the program
// runs on. Run as another user, since root may write anywhere.
TEST_F(Program, AReadOnlyFolderStillStartsTheWorkspace) {
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const auto setpriv = testsupport::find_program("setpriv");
  ASSERT_TRUE(setpriv);
  // Everything the program writes besides the data folder belongs to that user.
  const fs::path base = data_b_.path() / "shared";
  const fs::path data = base / "data", home = base / "home", runtime = base / "runtime";
  for (const auto& dir : {base, data, home, runtime}) {
    fs::create_directories(dir);
    ASSERT_EQ(::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  fs::permissions(data_b_.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(base, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(runtime, fs::perms::owner_all);
  ASSERT_TRUE(base::write_file_atomically(data / "settings.json", R"({"language": "en"})"));
  ASSERT_EQ(::chown((data / "settings.json").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);

  const fs::path log = base / "start.log";
  testsupport::ChildProcess started(
      {setpriv->string(), "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
       "--clear-groups", binary_.string()},
      log,
      {"QT_QPA_PLATFORM=offscreen", "KORVANE_DATA_DIR=" + data.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
       "HOME=" + home.string(), "LANGUAGE=en", "ASAN_OPTIONS=detect_leaks=0"});
  const auto said = [&](std::string_view text) {
    return base::read_file(log).value_or("").find(text) != std::string::npos;
  };
  ASSERT_TRUE(testsupport::wait_until(
      [&] { return said("korvane: cannot open the local database: ") || !started.running(); }, 30s))
      << base::read_file(log).value_or("");
  EXPECT_TRUE(started.running()) << base::read_file(log).value_or("");
  // The settings were there to read: only their saves can fail, not their loading.
  EXPECT_FALSE(said("Settings can’t be saved")) << base::read_file(log).value_or("");
  EXPECT_FALSE(said("Couldn’t read the settings")) << base::read_file(log).value_or("");
}

// libcurl and what it brings are not loaded with the program: it does not link them, and
// with nothing asking a server at the start, opens them off the UI thread once the first
// frame is drawn.
TEST_F(Program, OpensLibcurlOnlyAfterItsFirstFrame) {
  // The loader's own list: in the test build our libraries are shared, and one of them
  // linking libcurl would not show in the program's own dynamic section.
  const std::string loaded = testsupport::run({"ldd", binary_.string()}).output;
  ASSERT_NE(loaded.find(" => "), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libcurl"), std::string::npos) << loaded;

  // Nothing that asks a server at the start: no notices feed, no usage analytics.
  data_a_.write("settings.json", R"({"update": {"notices_feed": ""}, "analytics": {"enabled": false}})", 0600);
  const fs::path log = logs_.path() / "curl.log";
  testsupport::ChildProcess started({binary_.string()}, log, env_for(data_a_.path()));
  ASSERT_TRUE(wait_until_serving(started, socket_for(data_a_.path()))) << base::read_file(log).value_or("");
  const fs::path maps = "/proc/" + std::to_string(started.pid()) + "/maps";
  EXPECT_TRUE(testsupport::wait_until(
      [&] { return base::read_file(maps).value_or("").find("libcurl.so") != std::string::npos; }, 30s))
      << base::read_file(log).value_or("");
}

// Started as from the build folder, without a data folder named: the user's data folder
// takes everything, private to the user, and nothing lands beside the program.
TEST_F(Program, KeepsItsDataInTheUsersDataFolderAndNothingBesideItself) {
  testsupport::ScopedEnv no_data_dir("KORVANE_DATA_DIR", std::nullopt);
  const fs::path xdg = data_b_.path() / "xdg";
  struct Case {
    std::optional<std::string> xdg_data_home;
    fs::path data;
  } cases[] = {{std::nullopt, home_.path() / ".local/share/korvane"}, {xdg.string(), xdg / "korvane"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    testsupport::ScopedEnv xdg_env("XDG_DATA_HOME", c.xdg_data_home);
    const auto beside_before = entries_of(binary_.parent_path());
    EXPECT_FALSE(beside_before.contains("data")) << "the build folder would be a portable copy";
    const fs::path log = logs_.path() / "start.log";
    testsupport::ChildProcess started({binary_.string()}, log,
                                      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.path().string(),
                                       "HOME=" + home_.path().string(), "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(wait_until_serving(started, socket_for(c.data))) << base::read_file(log).value_or("");
    // The database comes with the workspace, which a lock never turned on does not hold back.
    ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(c.data / "korvane.db-wal"); }, 30s))
        << base::read_file(log).value_or("");
    EXPECT_EQ(mode_of(c.data), 0700u);
    for (const auto& entry : fs::directory_iterator(c.data)) {
      if (!entry.is_regular_file()) continue;
      const unsigned mode = mode_of(entry.path());
      // A database's journal lives only while a write runs: one gone by now had no mode to check.
      if (mode == 0 && !fs::exists(entry.path())) continue;
      EXPECT_EQ(mode, 0600u) << entry.path();
    }
    EXPECT_TRUE(fs::exists(c.data / "instance.lock"));
    EXPECT_EQ(entries_of(binary_.parent_path()), beside_before);
  }
}

TEST_F(Program, WithoutADisplayItSaysSoInOneLine) {
  std::vector<std::string> env = env_for(data_a_.path());
  env[0] = "QT_QPA_PLATFORM=";
  env.push_back("DISPLAY=");
  env.push_back("WAYLAND_DISPLAY=");
  auto run = testsupport::run({binary_.string()}, 30s, env);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "korvane: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); "
            "start it under a virtual one with: xvfb-run -a korvane\n");
}

}  // namespace
}  // namespace korvane

// The same start-up, in this process: the window opens where it was saved, around the
// shell, with the launch request kept by the workspace.
#include <QApplication>
#include <QElapsedTimer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <QScreen>
#include <QTimer>

#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "app/startup/data_dir.h"
#include "app/startup/main_window.h"
#include "i18n/i18n.h"
#include "main/finish_launching.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "ui/element_id.h"
#include "workspace/shell/main_window.h"
#include "workspace/chrome/window_state.h"
#include "workspace/shell/workspace.h"
#include "app/actions/testing/quit_routine.h"

namespace korvane::app_main {
namespace {
namespace fs = std::filesystem;

TEST(FinishLaunching, OpensTheMainWindowWhereItWas) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  const workspace::WindowState saved{workspace::display_uuid(*screen),
                                     static_cast<float>(area.x() + 10),
                                     static_cast<float>(area.y() + 20),
                                     700,
                                     500,
                                     false};
  ASSERT_TRUE(workspace::write_window_state(saved, window_state_path()));

  MainWindowSlot slot;
  // A session file asks before it connects, and its host takes the tab name it came with.
  const std::string session = "[CONNECTION]\nHost=127.0.0.1\nPort=9\n[CONNECTION:AUTHENTICATION]\nUserName=build\n";
  on_finish_launching(startup::OpenLink{"", "Build 7", startup::SessionFile{"build.xsh", session}}, slot);
  QElapsedTimer timer;
  timer.start();
  while (!slot && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(slot);
  QApplication::processEvents();

  EXPECT_EQ(app::main_window(), slot.get());
  EXPECT_EQ(slot->windowTitle(), "Korvane");
  EXPECT_EQ(slot->objectName(), "main-window");
  // The offscreen display is smaller than the smallest window, so only the place is kept.
  EXPECT_EQ(slot->geometry().topLeft(), QPoint(area.x() + 10, area.y() + 20));
  EXPECT_GE(slot->width(), 960);
  EXPECT_GE(slot->height(), 600);
  EXPECT_FALSE(slot->isMaximized());
  EXPECT_EQ(QGuiApplication::desktopFileName(), "com.korvane.Korvane");
  // The workspace comes with the window: the lock was never turned on here.
  workspace::Workspace* ws = nullptr;
  while (!(ws = ui::find_element<workspace::Workspace>(slot.get(), "workspace")) && timer.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_NE(ws, nullptr);
  auto asking = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "link-confirm-dialog")
        return d;
    return static_cast<shared::Dialog*>(nullptr);
  };
  while (!asking() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_NE(asking(), nullptr);
  asking()->confirm();
  ASSERT_EQ(ws->hosts()->data().temporary_hosts.size(), 1u);
  EXPECT_EQ(ws->hosts()->data().temporary_hosts.front().name, "Build 7");
  slot.reset();
}

// The window's expose may paint it as soon as the run loop takes its next event: by then
// the window is laid out, the application shell filling it, not still at the size it was
// made with (which the first frame would show as a corner of the title).
TEST(FinishLaunching, TheWindowIsLaidOutBeforeItCanPaint) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  workspace::WindowOptions options;
  options.bounds = QRectF(0, 0, 1000, 700);
  options.minimum_size = QSize(400, 300);
  MainWindowSlot slot;
  open_main_window(options, startup::load_startup_settings(), std::nullopt, slot);
  ASSERT_TRUE(slot);
  const QWidget* shell = ui::find_element<QWidget>(slot.get(), "app-shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->size(), slot->size()) << "before any event";
  slot.reset();
}

TEST(FinishLaunching, ReadsTheSettingsAgainOnlyForAnotherLanguage) {
  struct Case {
    const char* file;
    std::optional<std::string> system;
    const char* language;
    int reads;
  };
  const Case cases[] = {
      {R"({"language":"en"})", "ja_JP", "en", 2},
      {R"({"language":"zh-CN"})", "ja_JP", "zh-CN", 1},
      {R"({"language":"system"})", "ja_JP", "ja", 2},
      {R"({"language":"system"})", std::nullopt, "zh-CN", 1},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write("settings.json", c.file);
    int reads = 0;
    auto result = load_settings_and_language(
        [&] {
          ++reads;
          return settings::load_settings(path);
        },
        c.system);
    EXPECT_EQ(result.language, c.language) << c.file;
    EXPECT_EQ(reads, c.reads) << c.file;
  }
}

TEST(FinishLaunching, DefaultsAreBuiltAgainInTheChosenLanguage) {
  testsupport::TempDir dir;
  int calls = 0;
  auto load = [&] {
    return settings::load_settings_store([&]() -> std::expected<fs::path, std::string> {
      ++calls;
      return dir.path() / "settings.json";
    });
  };
  auto first = load_settings_and_language(load, std::nullopt).loaded;
  EXPECT_EQ(calls, 1) << "system language without a locale is zh-CN";
  dir.write("settings.json", R"({"language": "en"})");
  auto second = load_settings_and_language(load, std::nullopt).loaded;
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(second.problem);
  EXPECT_EQ(second.store->record().language, settings::UiLanguage::En);
  EXPECT_EQ(second.store->record().terminal_highlight.rules[0].note, "Errors, failures, links down")
      << "the defaults were built again in the chosen language";
  i18n::set_locale("zh-CN");
  EXPECT_NE(first.store->record().terminal_highlight.rules[0].note, "Errors, failures, links down");
}

TEST(FinishLaunching, EveryEndOfTheRunSavesThePlaceOnce) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  // The place cannot be written, so each save says so once. The close is not held up by
  // the question about the running local shell.
  fs::create_directories(fs::path(window_state_path()).concat(".tmp") / "blocker");
  const fs::path settings_file = startup::resolve_data_dir() / "settings.json";
  std::ofstream(settings_file, std::ios::trunc) << R"({"window": {"confirm_quit": false}})";
  const std::function<void(QWidget&)> ends[] = {
      [](QWidget&) { app::quit_application(); },
      [](QWidget& window) { window.close(); },  // the last window closes and the run ends
  };
  for (const auto& end : ends) {
    app::set_quit_routine([] { QCoreApplication::quit(); });
    MainWindowSlot slot;
    on_finish_launching(std::nullopt, slot);
    QElapsedTimer timer;
    timer.start();
    while (!slot && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(slot);
    // The workspace opened a terminal and would ask before quitting (its own tests ask).
    app::clear_close_guard();
    testing::internal::CaptureStderr();
    QTimer::singleShot(0, [&] { end(*slot); });
    QApplication::exec();
    save_window_place_on_quit(slot);
    const std::string err = testing::internal::GetCapturedStderr();
    std::size_t saves = 0;
    for (auto at = err.find("cannot save the window's place"); at != std::string::npos;
         at = err.find("cannot save the window's place", at + 1))
      ++saves;
    EXPECT_EQ(saves, 1u) << err;
    slot.reset();
  }
  app::set_quit_routine([] { QCoreApplication::quit(); });
  fs::remove_all(fs::path(window_state_path()).concat(".tmp"));
  fs::remove(settings_file);
}

}  // namespace
}  // namespace korvane::app_main
