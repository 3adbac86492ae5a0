/*
 * Checks the helpers the import readers share: bounded file reading, group path clean-up,
 * recognition of git hosts, finding the home folder and judging key files. Most tests run a table
 * of inputs against expected results, and those that need real files build them in a temporary
 * folder.
 */
#include "host/import/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

TEST(ReadFileLimited, ReadsRegularFilesOnlyAndWithoutWaiting) {
  testsupport::TempDir dir;
  const auto text = dir.write("config", "Host a\n");
  const auto fifo = dir.path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, so a regression here shows
  // up as a hanging test, not a failed one.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file_limited(text), "Host a\n");
  struct Case {
    std::filesystem::path path;
    int code;
  } cases[] = {
      {dir.path() / "none", ENOENT},
      {dir.path() / "none" / "config", ENOENT},  // a folder on the way is missing
      {text / "below", ENOTDIR},
      {dir.path(), EISDIR},
      {fifo, EINVAL},  // no writer: a blocking open would wait for good
      {"/dev/zero", EINVAL},
  };
  for (const auto& c : cases) {
    const auto read = read_file_limited(c.path);
    ASSERT_FALSE(read.has_value()) << c.path;
    EXPECT_EQ(read.error().code, c.code) << c.path;
    EXPECT_FALSE(read.error().message.empty());
  }
}

TEST(ReadFileLimited, RefusesAFileLongerThanSixteenMebibytes) {
  testsupport::TempDir dir;
  std::string big(kMaxImportFileBytes + 1, 'x');
  const auto over = read_file_limited(dir.write("MobaXterm.ini", big));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code, EFBIG);
  // One byte less is exactly the cap, which is still accepted: the limit is inclusive.
  big.pop_back();
  const auto at_cap = read_file_limited(dir.write("MobaXterm.ini", big));
  ASSERT_TRUE(at_cap.has_value());
  EXPECT_EQ(at_cap->size(), kMaxImportFileBytes);
}

TEST(NormalizeGroupPath, TrimsLevelsAndJoinsThemWithSlashes) {
  // The doubled backslash is a single one in the input and separates levels just as "/" does.
  // Levels that are empty after trimming vanish, so a text of separators alone gives an empty
  // path.
  const std::pair<const char*, const char*> cases[] = {
      {" Prod \\ East//db ", "Prod/East/db"},
      {"/\\//", ""},
      {"", ""},
      {"a/ \xE3\x80\x80 /b", "a/b"},  // an ideographic space is white space too
      {"One level", "One level"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(normalize_group_path(text), want) << text;
}

TEST(GitForgeHosts, DropsRemotesButNotTheirSubdomains) {
  struct Case {
    const char* address;
    const char* user;
    bool forge;
  } cases[] = {
      {"10.0.0.1", "git", true},          {"GITHUB.COM", "deploy", true},          {"ssh.github.com", "", true},
      {"eu.github.com", "deploy", false}, {"github.com.example", "deploy", false}, {"web.example", "Git", false},
  };
  for (const auto& c : cases) {
    ImportCandidate candidate;
    candidate.address = c.address;
    candidate.user = c.user;
    EXPECT_EQ(is_git_forge_host(candidate), c.forge) << c.address << " " << c.user;
  }
}

TEST(ImportFolders, TheHomeIsTheSshFoldersParent) {
  EXPECT_EQ(import_folders("/home/u/.ssh").home, "/home/u");
  // A trailing slash must not make the SSH folder its own parent. The root and a bare relative
  // name have no parent to offer, so they come back unchanged.
  EXPECT_EQ(import_folders("/home/u/.ssh/").home, "/home/u");
  EXPECT_EQ(import_folders("/").home, "/");
  EXPECT_EQ(import_folders(".ssh").home, ".ssh");
}

TEST(ImportableKeyFile, RefusesPublicAndDefaultKeysAndWhatIsNoFile) {
  testsupport::TempDir dir;
  const auto ssh = dir.path() / ".ssh";
  for (const char* name : {"id_rsa", "id_ed25519", "id_ecdsa", "work", "work.pub"})
    dir.write(".ssh/" + std::string(name), "k");
  std::filesystem::create_symlink(ssh / "work", dir.path() / "link");
  // The "." row names a default key through another spelling of the folder, so comparing the raw
  // path text would not be enough. The last row is a folder, which is no key file even though it
  // exists.
  const std::pair<std::filesystem::path, bool> cases[] = {
      {ssh / "work", true},
      {dir.path() / "link", true},  // links are followed
      {ssh / "work.pub", false},
      {ssh / "id_rsa", false},
      {ssh / "." / "id_ed25519", false},
      {ssh / "missing", false},
      {ssh, false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(is_importable_key_file(path, ssh), want) << path;
  // A default name outside the SSH folder is an ordinary key.
  dir.write("other/id_rsa", "k");
  EXPECT_TRUE(is_importable_key_file(dir.path() / "other" / "id_rsa", ssh));
}

}  // namespace
}  // namespace korvane::host
