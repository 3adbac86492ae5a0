/*
 * Runs FolderStore against a real directory under /tmp and checks both what its calls return and
 * what they leave on disk. Most cases use a fixture that makes a fresh root, plants files and
 * shifts their times directly, behind the store's back, and then goes through the public calls.
 * Two plain tests are bodies for child processes: spawn_self starts this same binary with a filter
 * and an environment variable naming the root, and without that variable they skip. The hanging
 * cases use a named pipe, which blocks its reader until a writer opens it.
 */
#include "sync/folder_store.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/read_rest.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

class FolderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array, and root_ can take
    // the name only after the call.
    char pattern[] = "/tmp/korvane-folder-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // Also runs when SetUp failed; root_ is then still empty and remove_all finds nothing to delete.
  void TearDown() override { fs::remove_all(root_); }

  // Writes straight into the target, so the file gets neither the store's temporary name nor its
  // checks; names the store would refuse or hide can be planted this way.
  void put(const std::string& rel, std::string_view bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  // Dates a file `seconds` into the past (negative: the future).
  void age(const std::string& rel, long seconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    // Entry 0 is the access time and entry 1 the modification time; only the latter moves, so -100
    // gives a file modified 100 s from now.
    times[1].tv_sec -= seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / rel).c_str(), times, 0), 0);
  }
  std::string contents(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return base::read_rest(in);
  }
  // Includes dot-names, which the store's own listing hides, so a leftover temporary file shows up
  // here. Sorted because directory order is unspecified.
  std::vector<std::string> names_in(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / rel)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  FolderStore store() { return FolderStore(root_.string()); }
};

SyncErrorCase code_of(const SyncFormatError& e) {
  return e.code;
}

TEST_F(FolderStoreTest, ConditionsKeepTwoWritersApart) {
  auto s = store();
  const std::string path = "korvane-sync/v1/vault.json";
  auto first = s.write(path, "one", write_condition::Absent{});
  ASSERT_TRUE(first) << first.error().reason;
  auto again = s.write(path, "two", write_condition::Absent{});
  ASSERT_FALSE(again);
  EXPECT_EQ(code_of(again.error()), SyncErrorCase::changed);
  EXPECT_EQ(contents(path), "one");

  auto read = s.read(path, 1 << 20);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, "one");
  // Compared with etags_match, not ==, since each tag taken within 3 s of the write carries its
  // own clock reading.
  EXPECT_TRUE(etags_match(read->etag, *first));

  // A tag taken just after the write is unsettled, yet still matches the unchanged file.
  auto second = s.write(path, "second", write_condition::Matches{*first});
  ASSERT_TRUE(second) << second.error().reason;
  // The first tag stands for 3 bytes and the file now holds 6, so the tags differ in size even if
  // both writes got the same modification time.
  auto stale = s.write(path, "lost", write_condition::Matches{*first});
  ASSERT_FALSE(stale);
  EXPECT_EQ(code_of(stale.error()), SyncErrorCase::changed);
  EXPECT_EQ(contents(path), "second");

  ASSERT_TRUE(s.remove(path));
  // A tag condition on a missing file counts as changed, not as not_found, and must not bring the
  // file back.
  auto gone = s.write(path, "late", write_condition::Matches{*second});
  ASSERT_FALSE(gone);
  EXPECT_EQ(code_of(gone.error()), SyncErrorCase::changed);
  EXPECT_FALSE(fs::exists(root_ / path));
  EXPECT_EQ(code_of(s.remove(path).error()), SyncErrorCase::not_found);
  EXPECT_EQ(code_of(s.read(path, 10).error()), SyncErrorCase::not_found);

  ASSERT_TRUE(s.write(path, "any", write_condition::Any{}));
  ASSERT_TRUE(s.write(path, "any again", write_condition::Any{}));
  EXPECT_EQ(contents(path), "any again");
  // No write leaves its temporary file behind, whatever its outcome.
  EXPECT_EQ(names_in("korvane-sync/v1"), std::vector<std::string>{"vault.json"});
  // The mask keeps just the permission bits, which must be exactly 0600, the mode of the temporary
  // file that took the name.
  EXPECT_EQ(fs::status(root_ / path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FolderStoreTest, OneOfManyRacingCreatorsWins) {
  auto s = store();
  std::atomic<int> won{0}, changed{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value because the loop changes it while earlier threads still run. The
    // folder "race" does not exist yet either, so the writers also compete to create it.
    writers.emplace_back([&, i] {
      auto r = s.write("race/file.kvn", "writer " + std::to_string(i), write_condition::Absent{});
      if (r) {
        ++won;
      } else if (r.error().code == SyncErrorCase::changed) {
        ++changed;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(won.load(), 1);
  // Any other error is counted in neither total, so 1 and 7 together prove that all eight ended as
  // expected.
  EXPECT_EQ(changed.load(), 7);
  EXPECT_EQ(names_in("race"), std::vector<std::string>{"file.kvn"});
}

TEST_F(FolderStoreTest, ListingShowsOnlyPlainFilesInByteOrder) {
  auto s = store();
  // A folder that does not exist lists as empty instead of failing with not_found.
  auto missing = s.list("korvane-sync/v1/devices");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  put("d/a.kvn", "12");
  put("d/B.kvn", "1");
  put("d/a", "");
  put("d/sub/inner.kvn", "x");
  put("d/.hidden", "x");
  // The bytes 0xff and 0xfe never occur in valid UTF-8.
  put("d/\xff\xfe.kvn", "x");
  fs::create_symlink(root_ / "d/a.kvn", root_ / "d/link.kvn");
  const auto listed = s.list("d");
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry.name);
  // Upper case sorts first in byte order ('B' is 0x42, 'a' is 0x61), and "a" precedes "a.kvn" as
  // its prefix. Index 2 below is therefore a.kvn with its 2 bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"B.kvn", "a", "a.kvn"}));
  EXPECT_EQ(listed->at(2).size, 2u);
}

TEST_F(FolderStoreTest, ListingSweepsOnlyTemporaryFilesOlderThanAnHour) {
  auto s = store();
  put("d/.vault.json.1-0-5.tmp", "old");
  age("d/.vault.json.1-0-5.tmp", 3601);
  // 3590 s is ten seconds short of the hour, which leaves a slow run some room before the file
  // would become due.
  put("d/.recent.tmp", "");
  age("d/.recent.tmp", 3590);
  put("d/.future.tmp", "");
  age("d/.future.tmp", -100);
  // Far older than an hour but without the .tmp ending, so age alone must not get a file deleted.
  put("d/.old-note", "");
  age("d/.old-note", 100000);
  ASSERT_TRUE(s.list("d"));
  EXPECT_EQ(names_in("d"), (std::vector<std::string>{".future.tmp", ".old-note", ".recent.tmp"}));
}

TEST_F(FolderStoreTest, EtagsSettleThreeSecondsAfterTheLastWrite) {
  auto s = store();
  put("d/old.kvn", "abc");
  age("d/old.kvn", 10);
  put("d/new.kvn", "abc");
  const auto first = s.list("d");
  const auto second = s.list("d");
  ASSERT_TRUE(first && second);
  // "new.kvn" sorts before "old.kvn", so index 0 is the fresh file and index 1 the one dated 10 s
  // back.
  const ObjectInfo& fresh = first->at(0);
  const ObjectInfo& settled = first->at(1);
  EXPECT_EQ(settled.etag.find("~r"), std::string::npos) << settled.etag;
  EXPECT_TRUE(settled.etag.ends_with("-3")) << settled.etag;
  EXPECT_EQ(settled.etag, second->at(1).etag);
  EXPECT_NE(fresh.etag.find("~r"), std::string::npos) << fresh.etag;
  EXPECT_NE(fresh.etag, second->at(0).etag);
  EXPECT_TRUE(etags_match(fresh.etag, second->at(0).etag));
}

TEST_F(FolderStoreTest, ReadsUpToTheLimit) {
  auto s = store();
  put("ten", "0123456789");
  put("eleven", "0123456789A");
  // The limit is inclusive: 10 bytes pass with a limit of 10, 11 bytes do not.
  auto ten = s.read("ten", 10);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->bytes, "0123456789");
  EXPECT_EQ(code_of(s.read("eleven", 10).error()), SyncErrorCase::too_large);
}

TEST_F(FolderStoreTest, PathsOutsideTheStoreAreRefusedBeforeAnythingIsTouched) {
  auto s = store();
  // The last path is built with an explicit length of 3; without it the string would end at the
  // NUL and become the valid path "a".
  for (std::string path :
       {std::string(""), std::string("/a"), std::string("a/"), std::string("a//b"), std::string("a/./b"),
        std::string("a/../b"), std::string("a:b"), std::string("a\\b"), std::string("a\0b", 3)}) {
    const std::string expected = "not a path in the store: " + path;
    auto written = s.write(path, "x", write_condition::Any{});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), SyncFormatError::io(expected));
    EXPECT_EQ(s.read(path, 10).error(), SyncFormatError::io(expected));
    EXPECT_EQ(s.list(path).error(), SyncFormatError::io(expected));
    EXPECT_EQ(s.remove(path).error(), SyncFormatError::io(expected));
  }
  // A write creates missing parent folders, so an empty root shows that the refusal came before
  // that step.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(FolderStoreTest, SystemErrorsMapToNotFoundOrCarryTheirText) {
  put("file", "x");
  put("d/x", "x");
  auto s = store();
  // A path through a plain file names nothing, as a missing one does.
  EXPECT_EQ(code_of(s.read("file/inner", 10).error()), SyncErrorCase::not_found);
  EXPECT_EQ(code_of(s.write("file/inner", "x", write_condition::Any{}).error()), SyncErrorCase::not_found);
  auto folder = s.read("d", 1 << 20);
  ASSERT_FALSE(folder);
  // EISDIR, number 21 on Linux, is reported as an io error with the system's text.
  EXPECT_EQ(folder.error(), SyncFormatError::io("Is a directory (os error 21)"));
}

// A folder that stops answering (here a pipe nobody writes) costs the caller its time-out only.
TEST_F(FolderStoreTest, AHangingFolderTimesOut) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  FolderStore s(root_.string(), std::chrono::milliseconds(200));
  auto read = s.read("pipe", 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, SyncErrorCase::timeout);
  // Lets the worker go.
  const int fd = open((root_ / "pipe").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Opening the write end released the worker's blocked open; closing it gives the worker end of
  // file, so its thread can finish.
  close(fd);
}

// At quit the stop flag ends the wait long before the time-out.
TEST_F(FolderStoreTest, TheStopFlagEndsAWaitForAHangingFolder) {
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  FolderStore s(root_.string(), std::chrono::seconds(60), stop);
  // The stop comes once the read waits on the folder.
  std::thread quit([&, reader = ::gettid()] {
    // `reader` is evaluated where the lambda is created, so it is the id of the test's own thread.
    // Waiting until that thread sleeps makes the flag interrupt a wait already under way.
    testsupport::wait_until([reader] { return testsupport::thread_sleeps(reader); });
    stop->store(true);
  });
  auto read = s.read("pipe", 10);
  quit.join();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), SyncFormatError::io("the sync was stopped"));
  const int fd = open((root_ / "pipe").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  close(fd);
}

// Run in a process of its own by the test below: writes big files into the folder it is
// given until it is killed.
TEST(FolderStoreWriter, WritesUntilKilled) {
  const char* root = std::getenv("KORVANE_FOLDER_WRITER");
  // Without this skip an ordinary run of the whole program would never get past the loop below.
  if (root == nullptr) GTEST_SKIP() << "run by KilledWriterLeavesTheOldFile";
  FolderStore s(root);
  // 64 MiB makes each write last long enough for the parent to see a partly filled temporary file.
  const std::string big(64 << 20, 'n');
  while (true) (void)s.write("korvane-sync/v1/vault.json", big, write_condition::Any{});
}

extern "C" char** environ;

// This test program again, running one test with one more variable set.
pid_t spawn_self(const std::string& test, const std::string& variable) {
  std::string filter = "--gtest_filter=" + test, self = "/proc/self/exe", extra = variable;
  // These pointers borrow from the strings above and from environ, which must stay alive until
  // posix_spawn returns. The caller has to reap the child, and gets -1 if none was started.
  std::vector<char*> argv = {self.data(), filter.data(), nullptr};
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(extra.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return child;
}

// Run by the race below: creates the file once; exits 0 when it won, 3 when it lost.
TEST(FolderStoreCreator, CreatesOnce) {
  const char* root = std::getenv("KORVANE_FOLDER_CREATOR");
  if (root == nullptr) GTEST_SKIP() << "run by TwoProcessesCreatingOneFileMakeOneWinner";
  auto written = FolderStore(root).write("race/file.kvn", std::to_string(getpid()), write_condition::Absent{});
  // _Exit ends the process before gtest can report or set a status of its own, so the parent sees
  // exactly this code; 1 stands for an unexpected error.
  std::_Exit(written ? 0 : written.error().code == SyncErrorCase::changed ? 3 : 1);
}

TEST_F(FolderStoreTest, TwoProcessesCreatingOneFileMakeOneWinner) {
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    children.push_back(spawn_self("FolderStoreCreator.CreatesOnce", "KORVANE_FOLDER_CREATOR=" + root_.string()));
    ASSERT_GT(children.back(), 0);
  }
  std::vector<int> codes;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  // Which child wins is open, so the codes are compared sorted. A child killed by a signal counts
  // as -1 and fails the comparison.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 3, 3, 3}));
  EXPECT_EQ(names_in("race"), std::vector<std::string>{"file.kvn"});
}

TEST_F(FolderStoreTest, AKilledWriterLeavesTheOldFile) {
  auto s = store();
  ASSERT_TRUE(s.write("korvane-sync/v1/vault.json", "old", write_condition::Absent{}));
  const pid_t child = spawn_self("FolderStoreWriter.WritesUntilKilled", "KORVANE_FOLDER_WRITER=" + root_.string());
  ASSERT_GT(child, 0);
  const auto writing = [&] {
    for (const auto& name : names_in("korvane-sync/v1")) {
      std::error_code gone;
      const auto size = fs::file_size(root_ / "korvane-sync/v1" / name, gone);
      // The file may be renamed between the listing and the size call. file_size then returns the
      // largest value, which is above 0, so the error must be tested too.
      if (name.ends_with(".tmp") && !gone && size > 0) return true;
    }
    return false;
  };
  const bool caught = testsupport::wait_until(writing, std::chrono::seconds(20));
  // Killed and reaped before any assertion, so a failed wait leaves no endless writer behind and
  // nothing changes the folder during the checks.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(caught);
  // The old bytes or a whole new file, never a part of one.
  const std::string now = contents("korvane-sync/v1/vault.json");
  // The child may have completed some writes before the kill, so both contents are valid. A
  // failure prints the size, not 64 MiB of text.
  EXPECT_TRUE(now == "old" || now == std::string(64 << 20, 'n')) << now.size();
  auto listed = s.list("korvane-sync/v1");
  ASSERT_TRUE(listed);
  // The killed writer's temporary file may still lie there, too young to be swept, but as a
  // dot-name it is not listed.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).name, "vault.json");
}

}  // namespace
}  // namespace korvane::sync
