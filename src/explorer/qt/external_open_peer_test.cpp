// Files opened in this computer's programs: the default program of a type (a desktop
// entry of a temporary data folder records what it was given), none for a type nobody
// handles, remote files that run code kept away from it, the external editor's command
// split without a shell, the copy's saves uploaded with the change check, and the run's
// copies removed at quit.

#include "explorer/qt/external_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPointer>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "explorer/qt/explorer_testing.h"
#include "explorer/qt/file_edit.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "testsupport/temp_dir.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;
using testing::shown_dialog;
using testing::toast_texts;

std::string bytes_of(const fs::path& p) {
  return ssh::testing::read_text(p);
}

void write_file(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}

// GIO reads its folders once per process: they are set before anything runs. The only
// program it knows is "record", the default for plain text, which writes its arguments.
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
    ::setenv("XDG_DATA_HOME", (r / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (r / "system").c_str(), 1);
    // Gone when the run ends.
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
[[maybe_unused]] const bool kDesktopReady = !desktop_root().empty();

class ExternalOpenPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::remove(desktop_root() / "recorded");
    root_ = fs::canonical(peer_.server.dir()) / "work";
    fs::create_directories(root_);
    auto setup = peer_.setup(local_.path());
    setup.context = &context_;
    window_ = std::make_unique<testing::ExplorerWindow>(std::move(setup));
    ASSERT_TRUE(testing::connected(*window_->panel)) << peer_.server.log();
  }
  void run(app::ExplorerCommandKind kind, const fs::path& file, bool remote = true) {
    app::ExplorerCommand c;
    c.kind = kind;
    c.side = remote ? app::PaneSide::Remote : app::PaneSide::Local;
    c.path = file.string();
    window_->panel->run_command(c);
  }
  // The first line the recording program wrote, once it wrote one.
  std::optional<fs::path> recorded() {
    const fs::path out = desktop_root() / "recorded";
    if (!QTest::qWaitFor([&] { return fs::exists(out) && !bytes_of(out).empty(); }, 15000)) return std::nullopt;
    std::string line = bytes_of(out);
    return fs::path(line.substr(0, line.find('\n')));
  }

  testing::SftpPeer peer_;
  testsupport::TempDir local_{"korvane-external-local"};
  settings::AppContext context_;
  fs::path root_;
  std::unique_ptr<testing::ExplorerWindow> window_;
};

// A remote text file reaches the default program as a copy of its own: a new 0700
// folder under the run's 0700 folder, the file 0600 whatever the server's mode was.
TEST_F(ExternalOpenPeerTest, TheDefaultProgramGetsAPrivateCopy) {
  write_file(root_ / "notes.txt", "hello\n", fs::perms(0755));
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "notes.txt");
  auto copy = recorded();
  ASSERT_TRUE(copy) << ::testing::PrintToString(toast_texts(window_.get()));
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
  // The fetch is over: the pane's opening mark is gone and stays gone.
  QTest::qWait(400);
  EXPECT_FALSE(window_->panel->remote_pane().opening_shown());
}

// Programs, scripts and desktop entries of the host never start here: by name before
// anything is fetched, by their first bytes after.
TEST_F(ExternalOpenPeerTest, RemoteFilesThatRunCodeNeverReachTheDefaultProgram) {
  write_file(root_ / "setup.sh", "#!/bin/sh\necho hi\n");
  write_file(root_ / "app.desktop", "[Desktop Entry]\n");
  write_file(root_ / "plain", "#!/bin/sh\necho hi\n");  // no extension: caught by its content
  for (const char* name : {"setup.sh", "app.desktop", "plain"}) {
    SCOPED_TRACE(name);
    const auto before = toast_texts(window_.get()).size();
    run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast_texts(window_.get()).size() > before; }, 15000));
  }
  QTest::qWait(300);
  EXPECT_FALSE(fs::exists(desktop_root() / "recorded"));
  EXPECT_EQ(window_->panel->external_open().sessions(), 0u);
}

// A type that no program handles is said so, by name of the problem.
TEST_F(ExternalOpenPeerTest, NoProgramForTheTypeIsSaid) {
  const fs::path blob = fs::canonical(local_.path()) / "blob.korvane-unknown";
  write_file(blob, std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(launch_default_program(blob), LaunchOutcome::NoProgram);
  run(app::ExplorerCommandKind::OpenWithDefaultApp, blob, false);
  // The program is looked for off the UI thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toast_texts(window_.get()).empty(); }, 10000));
  const auto toasts = toast_texts(window_.get());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_NE(toasts[0].find("No app on this computer opens this kind of file."), std::string::npos) << toasts[0];
}

// The external editor's command: words split by the shell's rules without a shell (a
// program in a folder with a space, with quotes in its name), the absolute path last.
TEST_F(ExternalOpenPeerTest, TheEditorCommandIsSplitWithoutAShell) {
  const fs::path tools = fs::canonical(local_.path()) / "My Tools";
  fs::create_directories(tools);
  const fs::path program = tools / "it's \"b\"ash";
  fs::copy_file("/bin/bash", program);
  fs::permissions(program, fs::perms(0755));
  const fs::path out = fs::canonical(local_.path()) / "argv";
  const std::string command =
      "\"" + tools.string() + "/it's \\\"b\\\"ash\" -c \"echo \\\"\\$0\\\" > '" + out.string() + "'\"";
  const fs::path cwd = fs::current_path();
  fs::current_path(local_.path());
  EXPECT_EQ(launch_command(command, "relative name.txt"), LaunchOutcome::Launched);
  fs::current_path(cwd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out) && !bytes_of(out).empty(); }, 10000));
  EXPECT_EQ(bytes_of(out), (fs::canonical(local_.path()) / "relative name.txt").string() + "\n");
  EXPECT_EQ(launch_command("\"unclosed", "x"), LaunchOutcome::BadCommand);
}

// The editor appends to the copy: the watch uploads it. Then the file changes on the
// server and the copy is saved again: nothing is uploaded until the user says so.
TEST_F(ExternalOpenPeerTest, SavesOfTheCopyUploadAndAServerChangeAsks) {
  const fs::path edited = desktop_root() / "edited";
  write_file(desktop_root() / "append.sh",
             "#!/bin/sh\nprintf '%s' \"$1\" > " + edited.string() + "\necho appended >> \"$1\"\n", fs::perms(0755));
  write_file(root_ / "conf.txt", "base\n");
  // No editor set: the desktop's program for the type gets the copy.
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  const auto by_default = recorded();
  ASSERT_TRUE(by_default) << ::testing::PrintToString(toast_texts(window_.get()));
  EXPECT_EQ(by_default->filename(), "conf.txt");
  fs::remove(desktop_root() / "recorded");

  context_.external_editor.publish(settings::ExternalEditor{(desktop_root() / "append.sh").string()});
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nappended\n"; }, 20000))
      << ::testing::PrintToString(toast_texts(window_.get()));
  const fs::path copy = bytes_of(edited);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->panel->external_open().copies_not_uploaded().empty(); }, 10000));

  write_file(root_ / "conf.txt", "server side\n");
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(copy, std::ios::app) << "again\n"; }
  shared::Dialog* ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << ::testing::PrintToString(toast_texts(window_.get())) << bytes_of(root_ / "conf.txt");
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");
  EXPECT_EQ(window_->panel->external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nappended\nagain\n"; }, 20000));

  // Saved while the connection is down: said once, in the window and to a user away.
  std::vector<std::string> away;
  window_->panel->external_open().on_away = [&](const QString& title, const QString& body) {
    away.push_back(title.toStdString() + " / " + body.toStdString());
  };
  // The upload's answer is in before the connection goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->panel->external_open().copies_not_uploaded().empty(); }, 10000));
  window_->panel->shut_down();
  QTest::qWait(1100);
  { std::ofstream(copy, std::ios::app) << "offline\n"; }
  const auto waiting = [&] {
    int n = 0;
    for (const auto& t : toast_texts(window_.get()))
      n += t.find("was saved. It’s uploaded to the server when you reconnect.") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting() == 1; }, 10000))
      << ::testing::PrintToString(toast_texts(window_.get()));
  QTest::qWait(2100);
  EXPECT_EQ(waiting(), 1);
  EXPECT_EQ(
      away,
      std::vector<std::string>{
          "“conf.txt” isn’t uploaded yet / The SFTP connection is down. Go back to Korvane and reconnect to upload it."});
  EXPECT_EQ(window_->panel->external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
}

// Two quick opens start the program once; an open while a save waits for the connection
// brings the program back on that copy without asking for the connection.
TEST_F(ExternalOpenPeerTest, OpensAgainOnTheSameCopyAndOnlyOnceAtATime) {
  const fs::path log = desktop_root() / "launches";
  fs::remove(log);
  write_file(desktop_root() / "log.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + log.string() + "\n", fs::perms(0755));
  context_.external_editor.publish(settings::ExternalEditor{(desktop_root() / "log.sh").string()});
  write_file(root_ / "conf.txt", "base\n");
  const auto launches = [&] {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return launches().size() == 1; }, 15000))
      << ::testing::PrintToString(toast_texts(window_.get()));
  QTest::qWait(500);
  EXPECT_EQ(launches().size(), 1u) << "the second open waited on the first";
  EXPECT_EQ(window_->panel->external_open().sessions(), 1u);

  window_->panel->shut_down();
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(launches().front(), std::ios::app) << "offline\n"; }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_->panel->external_open().copies_not_uploaded() == std::vector<std::string>{"conf.txt"}; },
      10000));
  run(app::ExplorerCommandKind::EditExternally, root_ / "conf.txt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return launches().size() == 2; }, 15000));
  EXPECT_EQ(launches()[1], launches()[0]) << "the copy that waits, not a new one";
  EXPECT_EQ(bytes_of(launches()[1]), "base\noffline\n");
  EXPECT_EQ(shown_dialog("connection-lost-dialog", 300), nullptr);
}

// Overwrite answered while the connection is down is not lost: after the reconnect the
// copy goes with the check, and the server's file still differs, so the user is asked again.
TEST_F(ExternalOpenPeerTest, AnOverwriteAnsweredOfflineIsAskedAgainAfterReconnecting) {
  write_file(root_ / "conf.txt", "base\n");
  run(app::ExplorerCommandKind::OpenWithDefaultApp, root_ / "conf.txt");
  const auto copy = recorded();
  ASSERT_TRUE(copy) << ::testing::PrintToString(toast_texts(window_.get()));
  write_file(root_ / "conf.txt", "server side\n");
  QTest::qWait(1100);  // the copy's time must move on for the watch to see a save
  { std::ofstream(*copy, std::ios::app) << "mine\n"; }
  QPointer<shared::Dialog> ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << ::testing::PrintToString(toast_texts(window_.get()));

  ExplorerPanel& panel = *window_->panel;
  for (pid_t child : ssh::testing::children_of(peer_.server.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::NotConnected; }, 20000));
  ASSERT_TRUE(ask);
  ask->confirm();
  const auto waiting = [&] {
    for (const auto& t : toast_texts(window_.get()))
      if (t.find("was saved. It’s uploaded to the server when you reconnect.") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(waiting, 10000)) << ::testing::PrintToString(toast_texts(window_.get()));
  EXPECT_EQ(panel.external_open().copies_not_uploaded(), std::vector<std::string>{"conf.txt"});
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");

  panel.reconnect();
  ASSERT_TRUE(testing::connected(panel)) << peer_.server.log();
  ask = shown_dialog("external-changed-dialog", 20000);
  ASSERT_NE(ask, nullptr) << "the save was dropped: " << ::testing::PrintToString(toast_texts(window_.get()));
  EXPECT_EQ(bytes_of(root_ / "conf.txt"), "server side\n");
  ask->confirm();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bytes_of(root_ / "conf.txt") == "base\nmine\n"; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel.external_open().copies_not_uploaded().empty(); }, 10000));
}

// At quit the run's copies folder goes with its copies; a link inside goes as a link,
// and a link put where the folder was is left with what it points to.
TEST(RunCopies, GoAtQuitWithoutFollowingALink) {
  testsupport::TempDir outside{"korvane-external-outside"};
  write_file(outside.path() / "keep", "mine");
  std::string error;
  auto folder = new_copy_folder(&error);
  ASSERT_TRUE(folder) << error;
  const fs::path run = folder->parent_path();
  write_file(*folder / "notes.txt", "copy");
  fs::create_directory_symlink(outside.path(), run / "to-outside");
  fs::create_symlink(outside.path() / "keep", *folder / "keep-link");
  remove_run_copies();
  EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
  EXPECT_EQ(bytes_of(outside.path() / "keep"), "mine");

  // The next copy makes a new run folder; swapped for a link, nothing is removed.
  folder = new_copy_folder(&error);
  ASSERT_TRUE(folder) << error;
  const fs::path again = folder->parent_path();
  EXPECT_NE(again, run);
  fs::remove_all(again);
  fs::create_directory_symlink(outside.path(), again);
  remove_run_copies();
  EXPECT_TRUE(fs::is_symlink(again));
  EXPECT_EQ(bytes_of(outside.path() / "keep"), "mine");
  fs::remove(again);
}

}  // namespace
}  // namespace korvane::explorer::qt
