/*
 * Runs the atomic write, both readers and the private-mode helpers against a real file system, so
 * links, fifos and permission bits behave as the kernel makes them. Each test builds its files in
 * a TempDir of its own and shares no state with the others. Results are checked from outside the
 * writer: content through read_file, modes through stat, links through is_symlink.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testsupport/temp_dir.h"

namespace korvane::base {
namespace {

TEST(AtomicFile, ReplacesContentLeavesNoTmpAndIsPrivate) {
  testsupport::TempDir dir;
  auto path = dir.path() / "settings.json";
  ASSERT_TRUE(write_file_atomically(path, "old", ".json.tmp"));
  // The second write finds the file already there, so its rename has to replace it.
  ASSERT_TRUE(write_file_atomically(path, "new", ".json.tmp"));
  EXPECT_EQ(read_file(path).value(), "new");
  // The suffix is added to the whole name, not swapped for the extension: settings.json plus
  // .json.tmp.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.json.json.tmp"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailureKeepsOldFile) {
  testsupport::TempDir dir;
  auto path = dir.path() / "a.json";
  ASSERT_TRUE(write_file_atomically(path, "old"));
  // A folder where the temporary file should go makes the write fail.
  std::filesystem::create_directory(dir.path() / "a.json.tmp");
  // Opening a folder for writing fails, and that comes before the rename, so a.json is not
  // touched.
  auto r = write_file_atomically(path, "new");
  EXPECT_FALSE(r);
  EXPECT_EQ(read_file(path).value(), "old");
}

// A dotfile linked into a repository of the user's: the links stay, the file at the end of
// the chain (named relative to each link's folder) gets the content, its temporary beside it.
TEST(AtomicFile, WritesThroughAChainOfLinks) {
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "dotfiles" / "ssh");
  fs::create_directories(dir.path() / "home" / ".ssh");
  const fs::path real = dir.path() / "dotfiles" / "ssh" / "config";
  ASSERT_TRUE(write_file_atomically(real, "old"));
  fs::create_symlink("ssh/config", dir.path() / "dotfiles" / "config-link");
  const fs::path link = dir.path() / "home" / ".ssh" / "config";
  // Two hops: home/.ssh/../../dotfiles/config-link leads to dotfiles/config-link, whose target
  // ssh/config is then joined to dotfiles.
  fs::create_symlink("../../dotfiles/config-link", link);

  ASSERT_TRUE(write_file_atomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dotfiles" / "config-link"));
  EXPECT_EQ(read_file(real).value(), "new");
  EXPECT_EQ(read_file(link).value(), "new");
  // The temporary name comes from the resolved path, so none may appear beside the link, and the
  // one beside the real file is gone after the rename.
  EXPECT_FALSE(fs::exists(dir.path() / "home" / ".ssh" / "config.tmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "dotfiles" / "ssh" / "config.tmp"));

  // A link whose file is not there yet: the file is made where the link points.
  const fs::path dangling = dir.path() / "home" / ".profile";
  fs::create_symlink(dir.path() / "dotfiles" / "profile", dangling);
  // The walk ends at the first path lstat cannot find, here dotfiles/profile, and returns it as
  // the place to write.
  ASSERT_TRUE(write_file_atomically(dangling, "line\n"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read_file(dir.path() / "dotfiles" / "profile").value(), "line\n");

  // A loop of links is refused, and nothing is written.
  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  // Every hop finds another link, so the walk uses up its 40 hops and fails with ELOOP before a
  // temporary file is opened.
  EXPECT_FALSE(write_file_atomically(dir.path() / "loop-a", "x"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "loop-a"));
}

TEST(ReadFile, MissingIsFlagged) {
  testsupport::TempDir dir;
  auto r = read_file(dir.path() / "nope");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().missing);
}

TEST(ReadRegularFile, RefusesWhatIsNotAFileOfAtMostTheCap) {
  testsupport::TempDir dir;
  auto file = dir.write("f", "12345", 0600);
  // The cap is inclusive: 5 bytes pass a cap of 5, while a cap of 4 is refused from the size fstat
  // gives.
  EXPECT_EQ(read_regular_file(file, 5).value(), "12345");
  std::filesystem::create_symlink(file, dir.path() / "link");
  EXPECT_EQ(read_regular_file(dir.path() / "link", 5).value(), "12345");
  EXPECT_EQ(read_regular_file(file, 4).error().message, file.string() + ": larger than 4 bytes");
  EXPECT_TRUE(read_regular_file(dir.path() / "nope", 5).error().missing);

  // A blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);  // nobody ever writes
  std::filesystem::create_symlink("/dev/zero", dir.path() / "endless");
  for (const auto& other : {dir.path() / "fifo", dir.path() / "endless", dir.path()}) {
    auto r = read_regular_file(other, 1 << 20);
    ASSERT_FALSE(r) << other;
    // The exact text shows that the type was refused; reading /dev/zero up to the cap would end in
    // the "larger than" message instead.
    EXPECT_EQ(r.error().message, other.string() + ": not a regular file");
    EXPECT_FALSE(r.error().missing);
  }
}

TEST(CreatePrivateDirs, MakesParentsWithMode) {
  testsupport::TempDir dir;
  auto deep = dir.path() / "a" / "b" / "c";
  // Recurses up to the existing temporary folder, then makes a, b and c on the way back.
  ASSERT_TRUE(create_private_dirs(deep));
  struct stat st {};
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_dirs(deep));  // existing folder is fine
}

TEST(MakePrivate, CreatesMissingFilesAndTightensWhatIsShared) {
  testsupport::TempDir dir;
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps the setuid, setgid and sticky bits in view as well, so a stray one would fail the
    // comparisons.
    return st.st_mode & 07777;
  };
  const auto fresh = dir.path() / "fresh.db";
  ASSERT_TRUE(make_private_file(fresh));
  EXPECT_EQ(mode(fresh), 0600u);
  EXPECT_EQ(read_file(fresh).value(), "");

  const auto shared = dir.write("shared.db", "rows");
  ::chmod(shared.c_str(), 0664);
  ASSERT_TRUE(make_private_file(shared));
  // 0664 & 07700 leaves 0600.
  EXPECT_EQ(mode(shared), 0600u);
  EXPECT_EQ(read_file(shared).value(), "rows") << "its content stays";
  const auto owner_only = dir.write("read-only", "");
  ::chmod(owner_only.c_str(), 0400);
  ASSERT_TRUE(make_private_file(owner_only));
  // 0400 has no group or other bits, so the helper returns before it calls fchmod.
  EXPECT_EQ(mode(owner_only), 0400u) << "no bit is added";

  const auto folder = dir.path() / "data";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(make_private_dir(folder));
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_TRUE(make_private_dir(dir.path() / "missing"));
  // O_CREAT makes the file but not its parent folder, so the missing folder is an error here,
  // unlike for make_private_dir.
  EXPECT_FALSE(make_private_file(dir.path() / "missing" / "x.db"));
}

}  // namespace
}  // namespace korvane::base
