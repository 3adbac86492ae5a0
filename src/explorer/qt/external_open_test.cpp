// Files opened in this computer's programs, below the window: the external editor's
// command split without a shell, and the copies' folder: one name for every run, emptied
// at a run's first copy, refused when someone else holds it, removed at quit. What the SFTP tab
// sends reaches them through the window (see workspace_external_open_test).

#include "explorer/qt/external_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "sftp/edit_replies.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "explorer/qt/testing/external_open_watch.h"

namespace korvane::explorer::qt {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& p) {
  return ssh::testing::read_text(p);
}

void write_file(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}

// The external editor's command: words split by the shell's rules without a shell (a
// program in a folder with a space, with quotes in its name), the absolute path last.
TEST(EditorCommand, IsSplitWithoutAShell) {
  testsupport::TempDir local{"korvane-external-local"};
  const fs::path tools = fs::canonical(local.path()) / "My Tools";
  fs::create_directories(tools);
  const fs::path program = tools / "it's \"b\"ash";
  fs::copy_file("/bin/bash", program);
  fs::permissions(program, fs::perms(0755));
  const fs::path out = fs::canonical(local.path()) / "argv";
  const std::string command =
      "\"" + tools.string() + "/it's \\\"b\\\"ash\" -c \"echo \\\"\\$0\\\" > '" + out.string() + "'\"";
  const fs::path cwd = fs::current_path();
  fs::current_path(local.path());
  EXPECT_EQ(launch_command(command, "relative name.txt"), LaunchOutcome::Launched);
  fs::current_path(cwd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out) && !bytes_of(out).empty(); }, 10000));
  EXPECT_EQ(bytes_of(out), (fs::canonical(local.path()) / "relative name.txt").string() + "\n");
  EXPECT_EQ(launch_command("\"unclosed", "x"), LaunchOutcome::BadCommand);
}

// At quit the run's copies folder goes with its copies; a link inside goes as a link,
// and a link put where the folder was is left with what it points to.
TEST(RunCopies, GoAtQuitWithoutFollowingALink) {
  testsupport::TempDir outside{"korvane-external-outside"};
  write_file(outside.path() / "keep", "mine");
  std::string error;
  auto folder = new_copy_folder(&error);
  ASSERT_TRUE(folder) << error;
  EXPECT_TRUE(std::regex_match(folder->filename().string(), std::regex("[0-9a-f]{32}"))) << *folder;
  const fs::path run = folder->parent_path();
  write_file(*folder / "notes.txt", "copy");
  fs::create_directory_symlink(outside.path(), run / "to-outside");
  fs::create_symlink(outside.path() / "keep", *folder / "keep-link");
  remove_run_copies();
  EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
  EXPECT_EQ(bytes_of(outside.path() / "keep"), "mine");

  // The next copy makes the same folder again; swapped for a link, nothing is removed, and
  // no copy goes where the link points.
  folder = new_copy_folder(&error);
  ASSERT_TRUE(folder) << error;
  const fs::path again = folder->parent_path();
  EXPECT_EQ(again, run);
  fs::remove_all(again);
  fs::create_directory_symlink(outside.path(), again);
  remove_run_copies();
  EXPECT_TRUE(fs::is_symlink(again));
  EXPECT_FALSE(new_copy_folder(&error));
  EXPECT_EQ(bytes_of(outside.path() / "keep"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  fs::remove(again);
}

constexpr char kRunVariable[] = "KORVANE_COPIES_RUN";
constexpr char kDataFolder[] = "/nonexistent/korvane-copies-test";
// "Korvane-open-" and the 64-bit FNV-1a of kDataFolder.
constexpr char kFolderName[] = "Korvane-open-29d4c46e40928f5f";

// Run by the tests below as a program of its own: one copy in a new copy folder, then the
// program killed, so that nothing of it is cleared up. Prints the copy's folder, or the error.
// The variable names the temporary folder of the run.
TEST(CopiesFolderRun, MakesACopyAndIsKilled) {
  const char* temp = std::getenv(kRunVariable);
  if (temp == nullptr) GTEST_SKIP() << "run by the tests of CopiesFolder";
  // The test program's own data folder goes now: the kill would leave it.
  if (const char* own = std::getenv("KORVANE_DATA_DIR")) fs::remove_all(own);
  testsupport::ScopedEnv temp_env("TMPDIR", temp);
  testsupport::ScopedEnv data_env("KORVANE_DATA_DIR", kDataFolder);
  i18n::set_locale("en");
  std::string error;
  auto folder = new_copy_folder(&error);
  if (!folder) {
    std::printf("error: %s\n", error.c_str());
    std::fflush(stdout);
    std::_Exit(3);
  }
  write_file(*folder / "copy.txt", "copy");
  std::printf("folder: %s\n", folder->c_str());
  std::fflush(stdout);
  ::raise(SIGKILL);
}

// This test program again as a run of its own over `temp`: the line it printed.
std::string copies_run(const fs::path& temp) {
  const auto r = testsupport::run({"/proc/self/exe", "--gtest_filter=CopiesFolderRun.MakesACopyAndIsKilled"},
                                  std::chrono::seconds(60), {std::string(kRunVariable) + "=" + temp.string()});
  for (const std::string prefix : {"folder: ", "error: "}) {
    const auto at = r.output.find(prefix);
    if (at != std::string::npos) return r.output.substr(at, r.output.find('\n', at) - at);
  }
  return r.output;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Every run of one data folder keeps its copies in one folder of a name known in advance;
// what a killed run left there goes at the next run's first copy.
TEST(CopiesFolder, IsOneFolderThatTheNextRunEmpties) {
  testsupport::TempDir temp{"korvane-copies-temp"};
  EXPECT_EQ(copies_folder_name(kDataFolder), kFolderName);
  const std::string first = copies_run(temp.path());
  ASSERT_TRUE(first.starts_with("folder: ")) << first;
  const fs::path first_copy = fs::path(first.substr(8)) / "copy.txt";
  EXPECT_TRUE(fs::exists(first_copy));
  const std::string second = copies_run(temp.path());
  ASSERT_TRUE(second.starts_with("folder: ")) << second;
  EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{kFolderName}) << "one folder for every run";
  EXPECT_FALSE(fs::exists(first_copy)) << "the killed run's copy stayed";
  EXPECT_TRUE(fs::exists(fs::path(second.substr(8)) / "copy.txt"));
  EXPECT_EQ(fs::path(second.substr(8)).parent_path(), temp.path() / kFolderName);
  struct stat st {};
  ASSERT_EQ(::lstat((temp.path() / kFolderName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Anyone can make a folder of that name first: what is not a private folder of this user's
// is refused, said, and left as it is; a folder of ours that others may enter is made again.
TEST(CopiesFolder, ANameHeldByAnotherIsRefused) {
  testsupport::TempDir outside{"korvane-copies-outside"};
  write_file(outside.path() / "theirs", "theirs");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> hold;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a link to another folder", [&](const fs::path& p) { fs::create_directory_symlink(outside.path(), p); }, true},
      {"a file", [](const fs::path& p) { write_file(p, "x"); }, true},
      {"another user's folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         if (::geteuid() == 0) (void)::chown(p.c_str(), 65534, 65534);
       },
       ::geteuid() == 0},
      {"a folder of ours that others may enter",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms(0755));
         write_file(p / "old.txt", "old");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir temp{"korvane-copies-temp"};
    const fs::path held = temp.path() / kFolderName;
    c.hold(held);
    const std::string said = copies_run(temp.path());
    if (!c.refused) {
      ASSERT_TRUE(said.starts_with("folder: ")) << said;
      EXPECT_FALSE(fs::exists(held / "old.txt"));
      struct stat st {};
      ASSERT_EQ(::lstat(held.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      continue;
    }
    EXPECT_EQ(said, "error: The folder for copies of opened files, “" + held.string() +
                        "”, belongs to another user or isn’t a private folder. Remove it, or ask who made it.");
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"theirs"});
    EXPECT_TRUE(fs::exists(fs::symlink_status(held)));
  }
}

// A remote file for another program: its copy's folder is made on the background executor,
// so open() is back before the fetch goes out; a fetch that fails takes that folder away.
TEST(OpenWith, MakesTheCopysFolderOffTheUiThread) {
  QWidget window;
  std::vector<ssh::sftp::request::FetchLocalCopy> fetches;
  FileEditHooks hooks;
  hooks.state = [] { return ConnectionState::Connected; };
  hooks.send = [&](ssh::sftp::SftpRequest r) {
    if (auto* fetch = std::get_if<ssh::sftp::request::FetchLocalCopy>(&r)) fetches.push_back(*fetch);
    return true;
  };
  hooks.window = [&] { return &window; };
  FileEdit edit(std::move(hooks));
  ExternalOpen external(edit, [&] { return &window; });
  external.open({true, "/srv/notes.txt"}, std::nullopt);
  EXPECT_TRUE(fetches.empty()) << "the folder was made on the UI thread";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fetches.empty(); }, 5000));
  ASSERT_EQ(fetches.size(), 1u);
  const fs::path folder = fetches[0].local.parent_path();
  EXPECT_EQ(fetches[0].local.filename(), "notes.txt");
  EXPECT_TRUE(fs::is_directory(folder));
  sftp::message::EditReply failed{fetches[0].id, sftp::CopyReply(std::unexpected(sftp::TextOpenFailure{
                                                     ssh::sftp::TextOpenError::Kind::Failed, 0, "No such file"}))};
  edit.take(std::move(failed));
  EXPECT_EQ(testing::sessions(external), 0u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(folder); }, 5000));
  // No longer counted as being opened: the next open fetches the file again.
  external.open({true, "/srv/notes.txt"}, std::nullopt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fetches.size() == 2; }, 5000));
}

}  // namespace
}  // namespace korvane::explorer::qt
