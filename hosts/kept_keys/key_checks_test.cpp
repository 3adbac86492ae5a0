#include "hosts/kept_keys/key_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

constexpr auto k600 = fs::perms::owner_read | fs::perms::owner_write;

TEST(KeyChecksTest, KeptKeyFilesMustBeReadableAndPrivate) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& keys, const fs::path& outside)> prepare;
    std::optional<std::string> problem_file;  // none: no notice
    bool unreadable = true;
  };
  const std::vector<Case> cases = {
      {"sound files", [](const fs::path&, const fs::path&) {}, std::nullopt},
      {"a readable file for others is made private",
       [](const fs::path& keys, const fs::path&) {
         fs::permissions(keys / "a", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       std::nullopt},
      {"a missing kept key", [](const fs::path& keys, const fs::path&) { fs::remove(keys / "a"); }, "a"},
      {"a kept key too large to be one",
       [](const fs::path& keys, const fs::path&) { write_file(keys / "a", std::string(70000, 'x'), k600); }, "a"},
      {"a link in place of a kept key",
       [](const fs::path& keys, const fs::path& outside) {
         fs::remove(keys / "a");
         fs::create_symlink(outside / "elsewhere", keys / "a");
       },
       "a"},
      {"a key outside the folder is not the check's business",
       [](const fs::path&, const fs::path& outside) { fs::remove(outside / "elsewhere"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    korvane::testsupport::TempDir dir("korvane-key-check");
    const fs::path keys = dir.path() / "keys";
    fs::create_directory(keys);
    fs::permissions(keys, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    write_file(keys / "a", "key a", k600);
    write_file(dir.path() / "elsewhere", "key b", k600);
    HostData d;
    d.keys_folder = keys;
    d.credentials = {Credential{1, "k1", "a", CredentialKind::Key, "u", (keys / "a").string(), 0, 0},
                     Credential{2, "k2", "b", CredentialKind::Key, "u", (dir.path() / "elsewhere").string(), 0, 0},
                     Credential{3, "k3", "p", CredentialKind::Password, "u", {}, 0, 0}};
    c.prepare(keys, dir.path());
    auto notice = kept_keys::check_key_files(d);
    if (!c.problem_file) {
      EXPECT_FALSE(notice) << c.what;
      EXPECT_EQ(fs::status(keys / "a").permissions() & fs::perms::all, k600) << c.what;
      EXPECT_EQ(fs::status(keys).permissions() & fs::perms::all, fs::perms::owner_all) << c.what;
    } else {
      ASSERT_TRUE(notice) << c.what;
      EXPECT_EQ(notice->path, (keys / *c.problem_file).string()) << c.what;
      EXPECT_TRUE(std::holds_alternative<kept_keys::KeyUnreadable>(notice->error)) << c.what;
    }
  }
  HostData none;
  none.credentials = {Credential{1, "k1", "a", CredentialKind::Key, "u", "/nowhere/a", 0, 0}};
  EXPECT_FALSE(kept_keys::check_key_files(none));
}

TEST(KeyChecksTest, TerminalOutputFolderKeepsOnlyKeptOutputs) {
  korvane::testsupport::TempDir dir("korvane-output-scan");
  const fs::path out = dir.path() / "terminal-output";
  fs::create_directory(out);
  for (const char* name : {"1.ansi", "2.ansi", "notes.txt", "1.ansi.tmp"}) write_file(out / name, "x", k600);
  fs::create_directory(out / "7.ansi");
  write_file(dir.path() / "target", "keep me", k600);
  fs::create_symlink(dir.path() / "target", out / "3.ansi");
  HostData d;
  d.saved_terminals = {SavedTerminal{1, {}, "one"}, SavedTerminal{7, {}, "seven"}};
  scan_folder_entries(d);  // no folder known: nothing happens
  EXPECT_TRUE(fs::exists(out / "notes.txt"));
  d.terminal_output_folder = out;
  scan_folder_entries(d);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"1.ansi", "7.ansi"}));
  EXPECT_TRUE(fs::exists(dir.path() / "target"));
  d.terminal_output_folder = dir.path() / "missing";
  scan_folder_entries(d);
}

}  // namespace
}  // namespace korvane::hosts
