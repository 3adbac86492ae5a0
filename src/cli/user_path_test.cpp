/*
 * Checks the search-path helpers on plain strings, then both kinds of store through real files in
 * a temporary folder. The profile test points HOME at that folder and writes, replaces and removes
 * the managed line in turn, each step relying on the file the one before left. It also runs the
 * resulting profile in /bin/sh, to compare what a shell makes of the line with what was written.
 */
#include "cli/user_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "base/atomic_file.h"
#include "cli/testing/user_path_file.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace korvane::cli {
namespace {
namespace fs = std::filesystem;

TEST(UserPathValue, ContainsAndAppend) {
  struct Case {
    const char* value;
    const char* folder;
    bool contains;
    const char* appended;
  };
  // Entries lose outer white space and trailing slashes before they are compared, so " /opt/k// "
  // matches "/opt/k". Appending looks for no duplicates, and adds ":" only when the value is
  // non-empty and does not already end in one.
  const Case cases[] = {
      {":", "", true, ":"},
      {":", "/opt/k", false, ":/opt/k"},
      {"", "/opt/k", false, "/opt/k"},
      {"/usr/bin:/opt/k", "/opt/k", true, "/usr/bin:/opt/k:/opt/k"},
      {"/usr/bin: /opt/k// ", "/opt/k", true, "/usr/bin: /opt/k// :/opt/k"},
      {"/usr/bin:/opt/k", "/opt/k/", true, "/usr/bin:/opt/k:/opt/k/"},
      {"/opt/K", "/opt/k", false, "/opt/K:/opt/k"},  // case-sensitive file system
      {"/opt/k/sub", "/opt/k", false, "/opt/k/sub:/opt/k"},
      {"/opt/k;/x", "/opt/k", false, "/opt/k;/x:/opt/k"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_env_contains(c.value, c.folder), c.contains) << c.value << " / " << c.folder;
    EXPECT_EQ(append_to_path_value(c.value, c.folder), c.appended) << c.value;
  }
}

TEST(UserPathStore, FileVariantReadsAndWritesWholeText) {
  testsupport::TempDir t;
  const auto store = testing::user_path_in_file(t.path() / "path.txt");
  EXPECT_EQ(read_user_path_env(store).value(), "");  // missing file
  // The file store keeps the empty entry between the two colons, which the profile store would
  // drop.
  ASSERT_TRUE(write_user_path_env(store, "/a::/b"));
  EXPECT_EQ(read_user_path_env(store).value(), "/a::/b");
  t.write("path.txt", "\xFF\xFE");
  EXPECT_FALSE(read_user_path_env(store));  // not UTF-8
}

TEST(UserPathStore, ProfileKeepsOneManagedLine) {
  testsupport::TempDir home;
  testsupport::ScopedEnv env("HOME", home.path().string());
  const auto store = UserPathStore::profile();
  const fs::path profile = home.path() / ".profile";

  EXPECT_EQ(read_user_path_env(store).value(), "");  // no profile yet
  EXPECT_FALSE(write_user_path_env(store, ""));      // nothing to remove
  // Mode 0640 differs from the 0644 a new profile gets, so the mode check below would notice if
  // the old mode were not carried over.
  home.write(".profile", "# mine\numask 022\n", 0640);
  EXPECT_EQ(read_user_path_env(store).value(), "");

  // Quotes, dollars and backticks stay text: the shell expands nothing in the entry.
  const std::string odd = "/home/u/it's $(touch $HOME/pwned) `id`";
  ASSERT_TRUE(write_user_path_env(store, append_to_path_value("", odd)));
  EXPECT_EQ(read_user_path_env(store).value(), odd);
  ASSERT_TRUE(write_user_path_env(store, append_to_path_value(odd, "/opt/k")));
  EXPECT_EQ(read_user_path_env(store).value(), odd + ":/opt/k");

  const std::string content = base::read_file(profile).value();
  EXPECT_EQ(content.find("# mine\numask 022\n"), 0u);
  EXPECT_EQ(content.find("korvane-path"), content.rfind("korvane-path"));  // one line only
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the user's own mode is kept

  // A login shell sees the entries after what PATH held.
  testsupport::ScopedEnv path("PATH", "/usr/bin:/bin");
  // The single quotes keep popen's own shell from expanding $PATH, leaving that to the inner sh
  // once it has sourced the profile.
  const std::string cmd = "/bin/sh -c '. \"$HOME/.profile\"; printf %s \"$PATH\"'";
  FILE* out = ::popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  ::pclose(out);
  EXPECT_EQ(std::string(buf, n), "/usr/bin:/bin:" + odd + ":/opt/k");
  EXPECT_FALSE(fs::exists(home.path() / "pwned"));

  // Empty entries would mean the current folder; they are not written.
  ASSERT_TRUE(write_user_path_env(store, "::/opt/k:"));
  EXPECT_EQ(read_user_path_env(store).value(), "/opt/k");
  // A line break would split the managed line in two, so the value is refused before any file is
  // touched.
  EXPECT_FALSE(write_user_path_env(store, "/a\n/b"));

  ASSERT_TRUE(write_user_path_env(store, ""));
  EXPECT_EQ(base::read_file(profile).value(), "# mine\numask 022\n");
  EXPECT_EQ(read_user_path_env(store).value(), "");
}

TEST(InstallFiles, TheFreshLinkSitsBesideTheCommand) {
  const fs::path tool = fs::path("/opt/bin") / "tool";
  EXPECT_EQ(sibling_with_suffix(tool, "new"), fs::path("/opt/bin/tool.new"));
}

}  // namespace
}  // namespace korvane::cli
