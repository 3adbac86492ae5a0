/*
 * Runs the local file table against real files and checks both the returned results and what is
 * left on disk. The fixture gives the file tests a temporary folder and fixes the language to
 * English, since several messages are compared word for word. The program also replaces umask with
 * a counting version, which one test uses to show that creating and saving files leave the
 * process-wide mask alone. The tests at the end cover command splitting and the list of places,
 * and do without the temporary folder.
 */
#include "sftp/local_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "base/read_rest.h"
#include "i18n/lookup.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

// Every umask call of this program is counted: the process-wide mask must never be set
// by the file code, not even for a moment, as other threads create files meanwhile.
namespace {
// Atomic because a library may call umask from another thread while a test reads the count.
std::atomic<int> umask_calls{0};
}  // namespace
// It carries the C library's name and linkage so that the program's calls land here. It must enter
// the kernel by the raw system call, as calling umask would recurse. Raw calls made by the tests
// themselves are not counted.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umask_calls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace korvane::sftp {
namespace {

namespace fs = std::filesystem;
using ssh::sftp::FileKind;

// Google Test builds a new fixture object for each test, so `dir` and `table` are not shared
// between tests.
class LocalTable : public ::testing::Test {
 protected:
  LocalTable() { i18n::set_current_locale_value(i18n::locale_from_name("en")); }
  testsupport::TempDir dir{"korvane-local"};
  LinuxFileSystem table;
};

TEST_F(LocalTable, ListingKindsLinksAndBadNames) {
  dir.write("f", "abc");
  fs::create_directory(dir.path() / "d");
  fs::create_symlink("d", dir.path() / "to-dir");
  fs::create_symlink("gone", dir.path() / "broken");
  // The detour through `d/..` must vanish from the listing's path, which is the canonical one.
  auto listing = table.list_local_folder(dir.path() / "d" / "..");
  ASSERT_TRUE(listing) << listing.error().message;
  EXPECT_EQ(listing->path, fs::canonical(dir.path()).string());
  // Keyed by name because the order in which a folder lists its entries is not fixed.
  std::map<std::string, RemoteEntry> by_name;
  for (auto& e : listing->entries) by_name[e.name] = e;
  EXPECT_EQ(by_name["f"].kind, FileKind::File);
  EXPECT_EQ(by_name["f"].size, 3u);
  EXPECT_TRUE(by_name["f"].modified);
  EXPECT_EQ(by_name["d"].kind, FileKind::Directory);
  EXPECT_EQ(by_name["to-dir"].kind, FileKind::Symlink);
  // A link stays a Symlink and its target's kind is told apart: 1 for the link to a folder, 255
  // for the link whose target is missing.
  EXPECT_EQ(by_name["to-dir"].target_kind, 1);
  EXPECT_EQ(by_name["broken"].target_kind, 255);

  // The byte 0xFF never occurs in UTF-8, while Linux accepts it in a file name.
  dir.write("d/\xff", "x");
  dir.write("d/good", "y");
  auto bad = table.list_local_folder(dir.path() / "d");
  ASSERT_TRUE(bad) << bad.error().message;
  std::map<std::string, RemoteEntry> in_d;
  for (auto& e : bad->entries) in_d[e.name] = e;
  ASSERT_EQ(in_d.size(), 2u) << "a name that isn't UTF-8 fails nothing but its own row";
  // EF BF BD is U+FFFD, the replacement character, which stands in for the one invalid byte.
  EXPECT_EQ(in_d["\xEF\xBF\xBD"].kind, FileKind::File);
  EXPECT_EQ(in_d["good"].size, 1u);
}

TEST_F(LocalTable, RenameNeverReplacesAnything) {
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  fs::create_symlink("nowhere", dir.path() / "link");
  auto over = table.rename_local(dir.path() / "a.txt", dir.path() / "b.txt");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "An item named “b.txt” already exists");
  // Following the link would find no target and make the name look free, so the check has to be on
  // the link itself.
  EXPECT_FALSE(table.rename_local(dir.path() / "a.txt", dir.path() / "link")) << "a broken link is in the way too";
  EXPECT_TRUE(table.rename_local(dir.path() / "a.txt", dir.path() / "c.txt"));
  auto missing = table.rename_local(dir.path() / "nope", dir.path() / "x");
  ASSERT_FALSE(missing);
}

TEST_F(LocalTable, Creation) {
  EXPECT_TRUE(table.create_local_folder(dir.path() / "new"));
  EXPECT_EQ(table.create_local_folder(dir.path() / "new").error().message, "An item named “new” already exists");
  // Unlike the single-folder call above, this one accepts a folder that already exists, and it
  // makes missing parents.
  EXPECT_TRUE(table.create_local_folders(dir.path() / "new"));
  EXPECT_TRUE(table.create_local_folders(dir.path() / "x/y/z"));
  EXPECT_TRUE(table.create_local_file(dir.path() / "empty"));
  EXPECT_FALSE(table.create_local_file(dir.path() / "empty"));
  // The message names the last part of the path asked for, `parent`, though the first folder
  // missing on disk is `no`.
  EXPECT_EQ(table.create_local_folder(dir.path() / "no/parent").error().message, "“parent” doesn’t exist");
  EXPECT_EQ(table.set_local_permissions(dir.path() / "empty", 0644).error().message,
            "This system doesn’t support changing permissions");
}

// The mask as the kernel reports it, without setting it.
std::string umask_of_process() {
  std::ifstream in("/proc/self/status");
  // `Umask:` has six characters, so the search for the value starts at index 6 and skips the
  // blanks: `Umask:`, a tab and `0027` give `0027`.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Umask:")) return line.substr(line.find_first_not_of(" \t", 6));
  // Without such a line the empty text makes the comparisons below fail instead of passing
  // unnoticed.
  return {};
}

TEST_F(LocalTable, CreatedItemsTakeTheirModeWithoutTouchingTheUmask) {
  // The raw call returns the old mask, which is put back at the end, and doesn't add to the count.
  const auto before = static_cast<mode_t>(::syscall(SYS_umask, 027));
  umask_calls = 0;
  ASSERT_EQ(umask_of_process(), "0027");
  dir.write("kept", "old");
  ::chmod((dir.path() / "kept").c_str(), 0604);
  ASSERT_TRUE(table.write_local_text(dir.path() / "fresh", {'n', 'e', 'w'}, std::nullopt));
  ASSERT_TRUE(table.write_local_text(dir.path() / "kept", {'n', 'e', 'w'}, std::nullopt));
  ASSERT_TRUE(table.create_local_file(dir.path() / "empty"));
  ASSERT_TRUE(table.create_local_folder(dir.path() / "folder"));
  ASSERT_TRUE(table.create_local_folders(dir.path() / "deep/er"));
  // With mask 027 a new file gets 0666 & ~027 = 0640 and a new folder 0777 & ~027 = 0750. The
  // existing file must keep 0604: the default would give 0640, and masking its old mode would give
  // 0600.
  const std::pair<const char*, mode_t> want[] = {{"fresh", 0640},  {"kept", 0604}, {"empty", 0640},
                                                 {"folder", 0750}, {"deep", 0750}, {"deep/er", 0750}};
  for (const auto& [name, mode] : want) {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0) << name;
    // 07777 also covers the set-user, set-group and sticky bits, so a stray one fails the test.
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
  // The count catches a mask that was changed and put back; the kernel's value below catches one
  // left changed by a call that wasn't counted.
  EXPECT_EQ(umask_calls.load(), 0);
  EXPECT_EQ(umask_of_process(), "0027");
  ::syscall(SYS_umask, before);
}

TEST_F(LocalTable, TextFilesWithStamps) {
  dir.write("ten", "0123456789");
  dir.write("eleven", "0123456789a");
  // The limit is inclusive: ten bytes pass a limit of 10, and eleven are refused with their real
  // size.
  auto ok = table.read_local_text(dir.path() / "ten", 10);
  ASSERT_TRUE(ok);
  auto big = table.read_local_text(dir.path() / "eleven", 10);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, LocalError::Kind::TooLarge);
  EXPECT_EQ(big.error().size, 11u);
  EXPECT_EQ(table.read_local_text(dir.path(), 10).error().kind, LocalError::Kind::NotFile);

  ::chmod((dir.path() / "ten").c_str(), 0604);
  fs::create_symlink("ten", dir.path() / "via-link");
  // The mode was changed after the stamp was taken and the save still succeeds, so a new mode
  // alone doesn't count as a changed file. Saving through the link must write to its target and
  // leave the link in place.
  auto stamp = table.write_local_text(dir.path() / "via-link", {'n', 'e', 'w'}, ok->second);
  ASSERT_TRUE(stamp) << stamp.error().message;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "via-link"));
  std::ifstream in(dir.path() / "ten");
  EXPECT_EQ(base::read_rest(in), "new");
  struct stat st {};
  ::stat((dir.path() / "ten").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0604u) << "the original's mode";

  // Another program touched the time but not the size.
  struct timespec times[2] = {{10, 0}, {10, 0}};
  ::utimensat(AT_FDCWD, (dir.path() / "ten").c_str(), times, 0);
  // The file still holds the three bytes of `new`, so only its time, set to ten seconds after the
  // epoch, can give the change away.
  auto changed = table.write_local_text(dir.path() / "ten", {'x', 'y', 'z'}, *stamp);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, LocalError::Kind::Changed);
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".korvane-"), std::string::npos);
}

TEST_F(LocalTable, TrashKeepsToTheFreeDesktopLayout) {
  // GIO reads XDG_DATA_HOME once per process; this is the only test that trashes.
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "share").string());
  fs::create_directories(dir.path() / "share");
  dir.write("bin-me", "x");
  fs::create_directory(dir.path() / "folder");
  // The good path comes first on purpose: a loop that trashed items as it checked them would
  // already have moved it.
  EXPECT_FALSE(table.move_to_recycle_bin({dir.path() / "bin-me", dir.path() / "missing"}));
  EXPECT_TRUE(fs::exists(dir.path() / "bin-me")) << "nothing moves when one path is bad";
  auto r = table.move_to_recycle_bin({dir.path() / "bin-me", dir.path() / "folder"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(fs::exists(dir.path() / "bin-me"));
  EXPECT_TRUE(fs::exists(dir.path() / "share/Trash/files/bin-me"));
  // The trash keeps the item under `files` and its record under `info`, with the same name plus
  // `.trashinfo`.
  EXPECT_TRUE(fs::exists(dir.path() / "share/Trash/info/bin-me.trashinfo"));
}

TEST(SplitCommand, WordsWithoutAShell) {
  EXPECT_EQ(split_command("code --wait"), (std::vector<std::string>{"code", "--wait"}));
  EXPECT_EQ(split_command("\"my editor\" -n 'a b' x\\ y"), (std::vector<std::string>{"my editor", "-n", "a b", "x y"}));
  // Characters special to a shell stay plain text, so the semicolon ends nothing and `$(id)` is
  // not run.
  EXPECT_EQ(split_command("rm; echo $(id)"), (std::vector<std::string>{"rm;", "echo", "$(id)"}));
  EXPECT_FALSE(split_command("\"open"));
  // Blank input gives no result rather than an empty list, just as an unclosed quote does.
  EXPECT_FALSE(split_command("   "));
}

TEST(Places, HomeFirstAndTheRootMount) {
  LinuxFileSystem table;
  auto places = table.local_places();
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places[0].kind, PlaceKind::Home);
  bool root = false;
  // The kind is checked too, because a home folder could itself be `/`.
  for (const auto& p : places) root = root || (p.kind == PlaceKind::Drive && p.path == "/");
  EXPECT_TRUE(root);
  // This test has no fixture to set the language, so it does so before comparing labels.
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  EXPECT_EQ(place_label({PlaceKind::Drive, DriveKind::Network, "/mnt/share"}), "/mnt/share Network drive");
  EXPECT_EQ(place_label({PlaceKind::Drive, DriveKind::Other, "/x"}), "/x");
}

}  // namespace
}  // namespace korvane::sftp
