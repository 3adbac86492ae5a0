// Files opened in this computer's programs, below the window: the external editor's
// command split without a shell, and the run's copies removed at quit. What the SFTP tab
// sends reaches them through the window (see workspace_external_open_test).

#include "explorer/qt/external_open.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "ssh/testing/peer_fixture.h"
#include "testsupport/temp_dir.h"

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
