#include "sync/folder_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

class FolderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-folder-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const std::string& rel, std::string_view bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  // Dates a file `seconds` into the past (negative: the future).
  void age(const std::string& rel, long seconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec -= seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / rel).c_str(), times, 0), 0);
  }
  std::string contents(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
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
  EXPECT_TRUE(etags_match(read->etag, *first));

  // A tag taken just after the write is unsettled, yet still matches the unchanged file.
  auto second = s.write(path, "second", write_condition::Matches{*first});
  ASSERT_TRUE(second) << second.error().reason;
  auto stale = s.write(path, "lost", write_condition::Matches{*first});
  ASSERT_FALSE(stale);
  EXPECT_EQ(code_of(stale.error()), SyncErrorCase::changed);
  EXPECT_EQ(contents(path), "second");

  ASSERT_TRUE(s.remove(path));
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
  EXPECT_EQ(fs::status(root_ / path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FolderStoreTest, OneOfManyRacingCreatorsWins) {
  auto s = store();
  std::atomic<int> won{0}, changed{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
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
  EXPECT_EQ(changed.load(), 7);
  EXPECT_EQ(names_in("race"), std::vector<std::string>{"file.kvn"});
}

TEST_F(FolderStoreTest, ListingShowsOnlyPlainFilesInByteOrder) {
  auto s = store();
  auto missing = s.list("korvane-sync/v1/devices");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());

  put("d/a.kvn", "12");
  put("d/B.kvn", "1");
  put("d/a", "");
  put("d/sub/inner.kvn", "x");
  put("d/.hidden", "x");
  put("d/\xff\xfe.kvn", "x");
  fs::create_symlink(root_ / "d/a.kvn", root_ / "d/link.kvn");
  const auto listed = s.list("d");
  ASSERT_TRUE(listed);
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B.kvn", "a", "a.kvn"}));
  EXPECT_EQ(listed->at(2).size, 2u);
}

TEST_F(FolderStoreTest, ListingSweepsOnlyTemporaryFilesOlderThanAnHour) {
  auto s = store();
  put("d/.vault.json.1-0-5.tmp", "old");
  age("d/.vault.json.1-0-5.tmp", 3601);
  put("d/.recent.tmp", "");
  age("d/.recent.tmp", 3590);
  put("d/.future.tmp", "");
  age("d/.future.tmp", -100);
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
  auto ten = s.read("ten", 10);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->bytes, "0123456789");
  EXPECT_EQ(code_of(s.read("eleven", 10).error()), SyncErrorCase::too_large);
}

TEST_F(FolderStoreTest, PathsOutsideTheStoreAreRefusedBeforeAnythingIsTouched) {
  auto s = store();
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
  close(fd);
}

}  // namespace
}  // namespace korvane::sync
