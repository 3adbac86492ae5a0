// Files of an SFTP tab opened in this computer's programs, sent from the tab as its own
// menus send them and carried by the window's route: the default program of a type (a
// desktop entry of a temporary data folder records what it was given), none for a type
// nobody handles, remote files that run code kept away from it, the external editor of the
// settings, and the copy's saves uploaded with the change check over a loopback sshd.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPointer>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/qt/external_open.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/services/desktop_notifications.h"
#include "workspace/services/testing/fake_notification_service.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "shared/testing/notices.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/qt/testing/external_open_watch.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;
using shared::testing::shown_dialog;
using shared::testing::toast_texts;

std::string bytes_of(const fs::path& p) {
  return ssh::testing::read_text(p);
}

void write_file(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}

// The desktop's folders of this run: the only program they know is "record", the default
// for plain text, which writes its arguments. Gone when the run ends.
const fs::path& desktop_root() {
  static const fs::path root = [] {
    char pattern[] = "/tmp/korvane-external-XXXXXX";
    fs::path r = ::mkdtemp(pattern);
    fs::create_directories(r / "data" / "applications");
    fs::create_directories(r / "config");
    fs::create_directories(r / "system");
    // The type database, without the system's programs.
    fs::create_directory_symlink("/usr/share/mime", r / "system" / "mime");
    write_file(r / "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + (r / "recorded").string() + "\n",
               fs::perms(0755));
    write_file(r / "data" / "applications" / "record.desktop",
               "[Desktop Entry]\nType=Application\nName=Record\nExec=" + (r / "record.sh").string() +
                   " %f\nMimeType=text/plain;\n");
    write_file(r / "config" / "mimeapps.list", "[Default Applications]\ntext/plain=record.desktop\n");
    static const struct Remove {
      fs::path path;
      ~Remove() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    } remove{r};
    return r;
  }();
  return root;
}

class WorkspaceExternalOpen : public ::testing::Test {
 protected:
  // GIO reads its folders once per process, at its first look-up: they are set before any
  // test here opens a file, and given back to the tests after.
  static void SetUpTestSuite() {
    const fs::path& r = desktop_root();
    desktop_env_[0] = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", (r / "data").string());
    desktop_env_[1] = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (r / "config").string());
    desktop_env_[2] = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_DIRS", (r / "system").string());
  }
  static void TearDownTestSuite() {
    for (auto& env : desktop_env_) env.reset();
  }

  void SetUp() override {
    i18n::set_locale("en");
    fs::remove(desktop_root() / "recorded");
    root_ = fs::canonical(server_.dir()) / "work";
    fs::create_directories(root_);
    trust_loopback_server(server_, home_.path(), data_.path());
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800}, true);
    w_ = built_->workspace;
    tab_ = open_sftp_tab(*w_, add_loopback_host(*w_, server_, "web1"));
    ASSERT_NE(tab_, nullptr);
    ASSERT_TRUE(connected()) << server_.log();
    shared::testing::dismiss_all_notifications(w_->window());
  }
  bool connected() {
    return QTest::qWaitFor([&] { return tab_->connection_state() == ExplorerConnection::Connected; }, 20000);
  }
  explorer::qt::ExplorerPanel& panel() { return tab_->view(); }
  // The pane's command on the file, as its menu sends it.
  void run(app::ExplorerCommandKind kind, const fs::path& file, bool remote = true) {
    app::ExplorerCommand c;
    c.kind = kind;
    c.side = remote ? app::PaneSide::Remote : app::PaneSide::Local;
    c.path = file.string();
    send_command(*tab_, c);
  }
  // The external editor as the settings page stores it.
  void set_editor(const fs::path& program) {
    settings::update_settings(*w_->settings(),
                              [&](settings::AppSettings& s) { s.external_editor.command = program.string(); });
  }
  // The server's end of the connection killed: the tab sees it lost.
  void lose_connection() {
    for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->connection_state() == ExplorerConnection::NotConnected; }, 20000));
  }
  void reconnect() {
    app::ExplorerCommand c;
    c.kind = app::ExplorerCommandKind::Reconnect;
    send_command(*tab_, c);
    ASSERT_TRUE(connected()) << server_.log();
  }
  // The first line the recording program wrote, once it wrote one.
  std::optional<fs::path> recorded() {
    const fs::path out = desktop_root() / "recorded";
    if (!QTest::qWaitFor([&] { return fs::exists(out) && !bytes_of(out).empty(); }, 15000)) return std::nullopt;
    std::string line = bytes_of(out);
    return fs::path(line.substr(0, line.find('\n')));
  }
  std::vector<std::string> toasts() const { return toast_texts(w_->window()); }
  // How many of the window's toasts say the copy waits for the connection.
  int waiting_notices() const {
    int n = 0;
    for (const auto& t : toasts())
      n += t.find("was saved. It’s uploaded to the server when you reconnect.") != std::string::npos;
    return n;
  }
  // Overwrite clicked on the changed-on-server question.
  static void overwrite(shared::Dialog* ask) {
    QWidget* button = ui::find_element<QWidget>(ask, "confirm");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static inline std::array<std::unique_ptr<testsupport::ScopedEnv>, 3> desktop_env_;
  testsupport::SshdServer server_;
  testsupport::TempDir data_{"korvane-external-data"};
  testsupport::TempDir home_{"korvane-external-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  fs::path root_;
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
  ExplorerTab* tab_ = nullptr;
};

// Two files of one tab saved while its connection is down and the user is away: the
// desktop gets a notice for each, the second beside the first rather than in its place,
// and a click on either brings its tab to the front. The program keeps the first session
// bus it meets: the bus comes before the workspace, and these tests run before any other
// here reaches for one.
class WorkspaceExternalOpenAway : public WorkspaceExternalOpen {
 protected:
  testing::NotificationBus bus_;
};

TEST_F(WorkspaceExternalOpenAway, NoticesOnTwoFilesOfOneTabStandSideBySide) {
  ASSERT_TRUE(bus_.ok());
  const std::uint64_t explorer_key = w_->explorers().panels().begin()->first;
  std::vector<fs::path> copies;
  for (const char* name : {"a.txt", "b.txt"}) {
    write_file(root_ / name, "base\n");
    fs::remove(desktop_root() / "recorded");
    run(app::ExplorerCommandKind::EditExternally, root_ / name);
    auto copy = recorded();
    ASSERT_TRUE(copy) << name << ::testing::PrintToString(toasts());
    copies.push_back(*copy);
  }
  // Another tab in front, to be left by the click.
  w_->open_local_terminal_tab(w_->start_local_shell());
  ASSERT_NE(w_->active_tab(), (app::TabRef{app::TabKind::Sftp, explorer_key}));
  lose_connection();
  w_->window_is_active = [] { return false; };
  auto& received = bus_.fake.received;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
    { std::ofstream(copies[i], std::ios::app) << "offline\n"; }
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == i + 1; }, 15000)) << ::testing::PrintToString(toasts());
    // The service's id for the notice comes back in a reply nothing here can see: a while for it.
    QTest::qWait(300);
  }
  EXPECT_TRUE(received[0].summary.contains("a.txt")) << received[0].summary.toStdString();
  EXPECT_TRUE(received[1].summary.contains("b.txt")) << received[1].summary.toStdString();
  EXPECT_EQ(received[1].replaces, 0u) << "the notice on b.txt took the place of the one on a.txt";

  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        bus_.click(received[1].id);
        return w_->active_tab() == app::TabRef{app::TabKind::Sftp, explorer_key};
      },
      5000));
}

// A remote text file reaches the default program as a copy of its own: a new 0700
// folder under the run's 0700 folder, the file 0600 whatever the server's mode was.
TEST_F(WorkspaceExternalOpen, TheDefaultProgramGetsAPrivateCopy) {
  write_file(root_ / "notes.txt", "hello\n", fs::perms(0755));
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "notes.txt");
  auto copy = recorded();
  ASSERT_TRUE(copy) << ::testing::PrintToString(toasts());
  EXPECT_EQ(copy->filename(), "notes.txt");
  EXPECT_EQ(bytes_of(*copy), "hello\n");
  EXPECT_TRUE(copy->parent_path().parent_path().filename().string().starts_with("Korvane-open-"));
  struct stat st {};
  ASSERT_EQ(::stat(copy->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const fs::path& folder : {copy->parent_path(), copy->parent_path().parent_path()}) {
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // A second open fetches the file again into the same copy.
  write_file(root_ / "notes.txt", "changed\n");
  fs::remove(desktop_root() / "recorded");
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "notes.txt");
  auto again = recorded();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *copy);
  EXPECT_EQ(bytes_of(*again), "changed\n");
  // The fetch is over: the pane's opening mark is gone and stays gone past the moment it
  // waits for before it shows.
  QTest::qWait(400);
  EXPECT_FALSE(explorer::qt::testing::opening_shown(panel().remote_pane()));
}

// Programs, scripts and desktop entries of the host never start here: by name before
// anything is fetched, by their first bytes after.
TEST_F(WorkspaceExternalOpen, RemoteFilesThatRunCodeNeverReachTheDefaultProgram) {
  write_file(root_ / "setup.sh", "#!/bin/sh\necho hi\n");
  write_file(root_ / "app.desktop", "[Desktop Entry]\n");
  write_file(root_ / "plain", "#!/bin/sh\necho hi\n");  // no extension: caught by its content
  for (const char* name : {"setup.sh", "app.desktop", "plain"}) {
    SCOPED_TRACE(name);
    const auto before = toasts().size();
    run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().size() > before; }, 15000));
  }
  QTest::qWait(300);  // a while in which a program, were one started, would record the open
  EXPECT_FALSE(fs::exists(desktop_root() / "recorded"));
  EXPECT_EQ(explorer::qt::testing::sessions(panel().external_open()), 0u);
}

// A type that no program handles is said so, by name of the problem.
TEST_F(WorkspaceExternalOpen, NoProgramForTheTypeIsSaid) {
  const fs::path blob = fs::canonical(home_.path()) / "blob.korvane-unknown";
  write_file(blob, std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(explorer::qt::launch_default_program(blob), explorer::qt::LaunchOutcome::NoProgram);
  run(app::ExplorerCommandKind::OpenWithDefaultApp, blob, false);
  // The program is looked for off the UI thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().empty(); }, 10000));
  const auto said = toasts();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("No app on this computer opens this kind of file."), std::string::npos) << said[0];
}

// The editor appends to the copy: the watch uploads it. Then the file changes on the
// server and the copy is saved again: nothing is uploaded until the user says so.
TEST_F(WorkspaceExternalOpen, SavesOfTheCopyUploadAndAServerChangeAsks) {
  const fs::path edited = desktop_root() / "edited";
  write_file(desktop_root() / "append.sh",
             "#!/bin/sh\nprintf '%s' \"$1\" > " + edited.string() + "\necho appended >> \"$1\"\n", fs::perms(0755));
  write_file(root_ / "conf.txt", "base\n");
  // No editor set: the desktop's program for the type gets the copy.
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  const auto by_default = recorded();
  ASSERT_TRUE(by_default) << ::testing::PrintToString(toasts());
  EXPECT_EQ(by_default->filename(), "conf.txt");
  fs::remove(desktop_root() / "recorded");

  set_editor(desktop_root() / "append.sh");
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nappended\n"; }, 20000))
      << ::testing::PrintToString(toasts());
  const fs::path copy = bytes_of(edited);
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel().external_open().copies_not_uploaded().empty(); }, 10000));

  write_file(root_ / "conf.txt", "server side\n");
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(copy, std::ios::app) << "again\n"; }
  shared::Dialog* ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << ::testing::PrintToString(toasts()) << bytes_of(root_ / "conf.txt");
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");
  EXPECT_EQ(panel().external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
  overwrite(ask);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nappended\nagain\n"; }, 20000));

  // Saved while the connection is down: said once, in the window and, to a user away from
  // it, on the desktop under the tab's name.
  // The upload's answer is in before the connection goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel().external_open().copies_not_uploaded().empty(); }, 10000));
  lose_connection();
  std::vector<std::string> away;
  w_->window_is_active = [] { return false; };
  w_->show_system_notice = [&](const DesktopNotice& n) {
    away.push_back(n.title.toStdString() + " / " + n.body.toStdString());
    return true;
  };
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(copy, std::ios::app) << "offline\n"; }
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting_notices() == 1; }, 10000)) << ::testing::PrintToString(toasts());
  QTest::qWait(2100);  // a while in which a second notice, were one made, would come
  EXPECT_EQ(waiting_notices(), 1);
  EXPECT_EQ(away, std::vector<std::string>{
                      tab_->tab_title().toStdString() +
                      ": “conf.txt” isn’t uploaded yet / The SFTP connection is down. Go back to Korvane and "
                      "reconnect to upload it."});
  EXPECT_EQ(panel().external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
}

// Two quick opens start the program once; an open while a save waits for the connection
// brings the program back on that copy without asking for the connection.
TEST_F(WorkspaceExternalOpen, OpensAgainOnTheSameCopyAndOnlyOnceAtATime) {
  const fs::path log = desktop_root() / "launches";
  fs::remove(log);
  write_file(desktop_root() / "log.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + log.string() + "\n", fs::perms(0755));
  set_editor(desktop_root() / "log.sh");
  write_file(root_ / "conf.txt", "base\n");
  const auto launches = [&] {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return launches().size() == 1; }, 15000)) << ::testing::PrintToString(toasts());
  QTest::qWait(500);  // a while in which a second program, were one started, would come
  EXPECT_EQ(launches().size(), 1u) << "the second open waited on the first";
  EXPECT_EQ(explorer::qt::testing::sessions(panel().external_open()), 1u);

  lose_connection();
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(launches().front(), std::ios::app) << "offline\n"; }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel().external_open().copies_not_uploaded() == std::vector<std::string>{"conf.txt"}; }, 10000));
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return launches().size() == 2; }, 15000)) << ::testing::PrintToString(toasts());
  EXPECT_EQ(launches()[1], launches()[0]) << "the copy that waits, not a new one";
  EXPECT_EQ(bytes_of(launches()[1]), "base\noffline\n");
  EXPECT_EQ(shown_dialog("connection-lost-dialog", 300), nullptr);
}

// Overwrite answered while the connection is down is not lost: after the reconnect the
// copy goes with the check, and the server's file still differs, so the user is asked again.
TEST_F(WorkspaceExternalOpen, AnOverwriteAnsweredOfflineIsAskedAgainAfterReconnecting) {
  write_file(root_ / "conf.txt", "base\n");
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "conf.txt");
  const auto copy = recorded();
  ASSERT_TRUE(copy) << ::testing::PrintToString(toasts());
  write_file(root_ / "conf.txt", "server side\n");
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(*copy, std::ios::app) << "mine\n"; }
  QPointer<shared::Dialog> ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << ::testing::PrintToString(toasts());

  lose_connection();
  ASSERT_TRUE(ask);
  overwrite(ask);
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting_notices() > 0; }, 10000)) << ::testing::PrintToString(toasts());
  EXPECT_EQ(panel().external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");

  reconnect();
  ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << "the save was dropped: " << ::testing::PrintToString(toasts());
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");
  overwrite(ask);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nmine\n"; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel().external_open().copies_not_uploaded().empty(); }, 10000));
}

// The notices about one file's uploads are one notice: the failure of the upload that waited
// for the connection takes the waiting notice's place, and a second failure the first's.
TEST_F(WorkspaceExternalOpen, UploadFailuresOfAFileDoNotStack) {
  write_file(root_ / "conf.txt", "base\n");
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "conf.txt");
  const auto copy = recorded();
  ASSERT_TRUE(copy) << ::testing::PrintToString(toasts());
  // A folder in the file's place: no upload can write it.
  fs::remove(root_ / "conf.txt");
  fs::create_directory(root_ / "conf.txt");
  std::vector<std::string> away;
  w_->window_is_active = [] { return false; };
  w_->show_system_notice = [&](const DesktopNotice& n) {
    away.push_back(n.title.toStdString());
    return true;
  };
  const auto said = [](const std::vector<std::string>& texts, const std::string& what) {
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.find(what) != std::string::npos; });
  };
  const std::string failed = "Couldn’t upload “conf.txt”";

  lose_connection();
  { std::ofstream(*copy, std::ios::app) << "offline\n"; }
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting_notices() == 1; }, 10000)) << ::testing::PrintToString(toasts());
  reconnect();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) std::ofstream(*copy, std::ios::app) << "again\n";
    shared::Dialog* ask = shown_dialog("external-changed-dialog", 20000);
    ASSERT_NE(ask, nullptr) << ::testing::PrintToString(toasts());
    overwrite(ask);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said(away, failed) == round; }, 20000)) << ::testing::PrintToString(away);
    EXPECT_EQ(said(toasts(), failed), 1) << ::testing::PrintToString(toasts());
    EXPECT_EQ(waiting_notices(), 0) << ::testing::PrintToString(toasts());
  }
}

}  // namespace
}  // namespace korvane::workspace
