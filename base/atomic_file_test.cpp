#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/temp_dir.h"

namespace korvane::base {
namespace {

TEST(AtomicFile, ReplacesContentLeavesNoTmpAndIsPrivate) {
  testsupport::TempDir dir;
  auto path = dir.path() / "settings.json";
  ASSERT_TRUE(write_file_atomically(path, "old", ".json.tmp"));
  ASSERT_TRUE(write_file_atomically(path, "new", ".json.tmp"));
  EXPECT_EQ(read_file(path).value(), "new");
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
  auto r = write_file_atomically(path, "new");
  EXPECT_FALSE(r);
  EXPECT_EQ(read_file(path).value(), "old");
}

TEST(ReadFile, MissingIsFlagged) {
  testsupport::TempDir dir;
  auto r = read_file(dir.path() / "nope");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().missing);
}

TEST(CreatePrivateDirs, MakesParentsWithMode) {
  testsupport::TempDir dir;
  auto deep = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_private_dirs(deep));
  struct stat st {};
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_dirs(deep));  // existing folder is fine
}

}  // namespace
}  // namespace korvane::base
