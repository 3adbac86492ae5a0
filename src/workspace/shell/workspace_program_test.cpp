// The real program on a private X server, driven with keys as a user would: a local shell
// and an SSH tab take commands, a closed window opens again where it was left, and a
// database it cannot use is left untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/startup/instance_id.h"
#include "app/system_hotkey/testing/x11_test_server.h"
#include "base/atomic_file.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/chrome/window_state.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::hotkey::x11_test::kShiftL;
using app::hotkey::x11_test::Typist;

// The program's main window as the X server sees it.
class Screen {
 public:
  explicit Screen(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Screen() { xcb_disconnect(c_); }

  // The mapped top-level window titled "Korvane", or none.
  std::optional<xcb_window_t> main_window() {
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree) return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      auto* attrs = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
      const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attrs);
      if (viewable && name_of(children[i]) == "Korvane") found = children[i];
    }
    std::free(tree);
    return found;
  }
  QRect geometry(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
    QRect r(t ? t->dst_x : 0, t ? t->dst_y : 0, g ? g->width : 0, g ? g->height : 0);
    std::free(g);
    std::free(t);
    return r;
  }
  void move(xcb_window_t w, int x, int y) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c_);
  }
  // Clicks in the middle of the window, which also gives it the keyboard.
  // Low in the middle: the start page's empty part, away from its buttons.
  void click_into(xcb_window_t w) {
    const QRect r = geometry(w);
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, r.center().x(), r.bottom() - 80, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }
  // What a window manager sends when the user closes the window.
  void ask_to_close(xcb_window_t w) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, false, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
  }
  std::string name_of(xcb_window_t w) {
    auto* p = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
                                     nullptr);
    std::string name;
    if (p) name.assign(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
    std::free(p);
    return name;
  }
  xcb_connection_t* c_;
  xcb_window_t root_;
};

// Types text on a US keyboard: shifted characters with Shift held.
void type(Typist& typist, std::string_view text) {
  static const std::string shifted_from = "~!@#$%^&*()_+{}|:\"<>?", shifted_to = "`1234567890-=[]\\;',./";
  for (char ch : text) {
    if (ch == '\n') {
      typist.chord({0xff0d});
    } else if (std::isupper(static_cast<unsigned char>(ch))) {
      typist.chord({kShiftL, static_cast<std::uint32_t>(std::tolower(ch))});
    } else if (auto at = shifted_from.find(ch); at != std::string::npos) {
      typist.chord({kShiftL, static_cast<std::uint32_t>(shifted_to[at])});
    } else {
      typist.chord({static_cast<std::uint32_t>(static_cast<unsigned char>(ch))});
    }
  }
}

class ProgramOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("KORVANE_BINARY_DIR");
    ASSERT_NE(build, nullptr) << "run through ctest";
    binary_ = fs::path(build) / "korvane";
    ASSERT_TRUE(x_.running()) << "no Xvfb";
    fs::create_directories(home_.path() / ".ssh");
    // A plain shell rather than the user's own, whose start-up files may be slow.
    // Nothing reaches beyond the machine, and closing the window quits without asking.
    std::ofstream(data_.path() / "settings.json")
        << R"({"local_terminal": {"shell": "/bin/sh"}, "update": {"notices_feed": ""}, "analytics": {"enabled": false},)"
           R"( "window": {"confirm_quit": false}})";
  }

  std::vector<std::string> env() const {
    return {"QT_QPA_PLATFORM=xcb",
            "DISPLAY=" + x_.display(),
            "KORVANE_DATA_DIR=" + data_.path().string(),
            "XDG_RUNTIME_DIR=" + runtime_.path().string(),
            "HOME=" + home_.path().string(),
            "SHELL=/bin/sh",
            "PS1=$ ",
            "SSH_AUTH_SOCK=" + (home_.path() / "no-agent").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home_.path() / "no-bus").string(),
            "ASAN_OPTIONS=detect_leaks=0"};
  }

  std::unique_ptr<testsupport::ChildProcess> start(const std::string& log, std::vector<std::string> args = {}) {
    args.insert(args.begin(), binary_.string());
    return std::make_unique<testsupport::ChildProcess>(args, logs_.path() / log, env());
  }
  std::string log(const std::string& name) const { return base::read_file(logs_.path() / name).value_or(""); }

  // Types the command until the file it makes appears: a terminal drops keys until its
  // session runs, which the test cannot see from outside, so it types again every second.
  bool run_until_file(Typist& typist, const std::string& command, const fs::path& made,
                      std::chrono::seconds limit = 30s) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      typist.chord({app::hotkey::x11_test::kControlL, 'u'});
      type(typist, command + "\n");
      if (testsupport::wait_until([&] { return fs::exists(made); }, 1s)) return true;
    }
    return false;
  }

  // A screen large enough for the window's default size.
  app::hotkey::x11_test::Xvfb x_{"1600x1000x24"};
  testsupport::TempDir data_{"korvane-data"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::TempDir runtime_{"korvane-runtime"};
  testsupport::TempDir logs_{"korvane-logs"};
  fs::path binary_;
};

TEST_F(ProgramOnX, TerminalsTakeKeysAndTheWindowReopensWhereItWas) {
  testsupport::SshdServer sshd(quick_shell());
  fs::copy_file(sshd.client_key(), home_.path() / ".ssh" / "id_ed25519");
  fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(data_.path() / "known_hosts") << "[127.0.0.1]:" << sshd.port() << " " << sshd.host_public_key();

  Screen screen(x_.display());
  Typist typist(x_.display());
  auto first = start("first.log");
  std::optional<xcb_window_t> window;
  ASSERT_TRUE(testsupport::wait_until([&] { return (window = screen.main_window()).has_value(); }, 30s))
      << log("first.log");
  screen.click_into(*window);

  // A bare start shows the start page; the keys open a local shell. The window may take
  // them before its workspace is built, so they are pressed again until the shell answers.
  // Nothing outside the program tells when it is built: the pause spares a minute-long retry.
  std::this_thread::sleep_for(3s);
  bool local_ok = false;
  for (int attempt = 0; attempt < 2 && !local_ok; ++attempt) {
    typist.chord({app::hotkey::x11_test::kControlL, app::hotkey::x11_test::kShiftL, 't'});
    local_ok = run_until_file(typist, "touch " + (data_.path() / "local-ok").string(), data_.path() / "local-ok", 60s);
  }
  ASSERT_TRUE(local_ok) << log("first.log");

  // A second start hands an ssh:// link over; the SSH tab comes to the front.
  auto second = testsupport::run(
      {binary_.string(), "ssh://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port())}, 30s, env());
  EXPECT_EQ(second.exit_code, 0) << second.output;
  // sshd starts even a forced command through the user's login shell, which may be slow.
  ASSERT_TRUE(run_until_file(typist, "touch " + (data_.path() / "ssh-ok").string(), data_.path() / "ssh-ok", 150s))
      << log("first.log") << sshd.log();

  // Moved by the user, then closed: the place is saved.
  screen.move(*window, 60, 40);
  ASSERT_TRUE(testsupport::wait_until([&] { return screen.geometry(*window).topLeft() == QPoint(60, 40); }, 5s));
  // The X server has moved it; a while for the program to be told before it is closed.
  std::this_thread::sleep_for(300ms);
  screen.ask_to_close(*window);
  ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(data_.path() / "window.json"); }, 10s))
      << log("first.log");
  if (!testsupport::wait_until([&] { return !first->running(); }, 5s)) ::kill(first->pid(), SIGTERM);
  first->wait_for(10s);
  auto saved = load_window_state(data_.path() / "window.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->x, 60);
  EXPECT_EQ(saved->y, 40);

  auto again = start("again.log");
  std::optional<xcb_window_t> reopened;
  ASSERT_TRUE(testsupport::wait_until([&] { return (reopened = screen.main_window()).has_value(); }, 30s))
      << log("again.log");
  EXPECT_TRUE(testsupport::wait_until([&] { return screen.geometry(*reopened).topLeft() == QPoint(60, 40); }, 5s))
      << screen.geometry(*reopened).x() << "," << screen.geometry(*reopened).y();
  EXPECT_EQ(screen.geometry(*reopened).size(), QSize(int(saved->width), int(saved->height)));
  ::kill(again->pid(), SIGTERM);
  again->wait_for(10s);
}

TEST_F(ProgramOnX, ADatabaseItCannotUseIsLeftUntouched) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"newer",
       [](const fs::path& db) {
         ASSERT_EQ(
             testsupport::run({"sqlite3", db.string(), "CREATE TABLE t(x); PRAGMA user_version = 99;"}, 10s).exit_code,
             0);
       }},
      {"garbage", [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(8192, '\x7f'); }},
  };
  Screen screen(x_.display());
  for (const auto& c : cases) {
    const fs::path db = data_.path() / "korvane.db";
    fs::remove(db);
    c.make(db);
    const auto before = base::read_file(db);
    auto program = start(std::string(c.name) + ".log");
    ASSERT_TRUE(testsupport::wait_until([&] { return screen.main_window().has_value(); }, 30s))
        << log(std::string(c.name) + ".log");
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
          return log(std::string(c.name) + ".log").find("korvane: cannot open the local database: ") !=
                 std::string::npos;
        },
        5s))
        << c.name;
    ::kill(program->pid(), SIGTERM);
    program->wait_for(10s);
    EXPECT_EQ(base::read_file(db).value_or("<unreadable>"), *before) << c.name << ": the file is untouched";
    testsupport::wait_until([&] { return !screen.main_window().has_value(); }, 5s);
  }
}

}  // namespace
}  // namespace korvane::workspace
