// A file search over a loopback sshd through the explorer's worker thread: a link
// back to the root, a folder nobody may read, hidden folders, replies that come after
// the search was stopped, and the ids of one search window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "explorer/find_walk.h"
#include "i18n/lookup.h"
#include "explorer/testing/find_walk_watch.h"
#include "sftp/explorer_worker.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/wait.h"

namespace korvane::explorer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RemoteFind : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current_locale_value(i18n::locale_from_name("en"));
    // Canonical, so that "loop" resolves to the very path the walk starts from, even if the
    // temporary directory is itself reached through a link.
    root_ = fs::canonical(tree_.path());
    fs::create_directories(root_ / "sub" / "deep");
    fs::create_directories(root_ / ".cache");
    fs::create_directories(root_ / "closed");
    for (const fs::path& p :
         {root_ / "a.log", root_ / "B.LOG", root_ / "notes.txt", root_ / ".hidden.log", root_ / "sub" / "c.log",
          root_ / "sub" / "deep" / "d.log", root_ / ".cache" / "e.log", root_ / "closed" / "x.log"})
      std::ofstream(p) << "x";
    fs::create_directory_symlink(root_, root_ / "loop");
    ::chmod((root_ / "closed").c_str(), 0);
    sftp::SftpTransportFactory factory{world_.context, world_.data.path() / "up", world_.data.path() / "down"};
    world_.trust(server_);
    worker_ = std::make_unique<sftp::ExplorerWorker>(
        sftp::make_sftp_transport(factory, ssh::testing::plan_for(server_, ssh::AuthKind::Key),
                                  sftp::OwnConnection{world_.typed}),
        queue_);
    // Waits until the connection is up, so that a test's first request doesn't race with it.
    ASSERT_TRUE(next_listing_or_connected(true)) << server_.log();
  }
  // The worker is stopped while the queue and the counter its wake-ups raise still exist. The
  // closed folder gets its mode back because an ordinary user can't empty a folder of mode 0.
  void TearDown() override {
    if (worker_) worker_->stop();
    ::chmod((root_ / "closed").c_str(), 0755);
  }

  // Takes the queue's messages as the window would; keeps listings, waits up to 15 s.
  bool next_listing_or_connected(bool connected) {
    return testsupport::wait_until(
        [&] {
          if (handled_ < wakes_) {
            ++handled_;
            for (auto& m : queue_->drain()) {
              if (std::holds_alternative<sftp::message::Connected>(m)) connected_ = true;
              if (auto* l = std::get_if<sftp::message::Listing>(&m)) listings_.push_back(std::move(*l));
            }
          }
          // Listings stay in listings_ until a caller takes them with std::exchange. Any left
          // there would make the next wait return at once.
          return connected ? connected_ : !listings_.empty();
        },
        15s, 5ms);
  }

  FindWalk::Send send() {
    return [this](ssh::sftp::request::List r) {
      sent_.push_back(r.id);
      return worker_->send(std::move(r));
    };
  }

  // The first pump sends the opening request; each later one uses the room that handled replies
  // have made. A failed ASSERT leaves only this helper, so callers check the outcome themselves.
  void run(FindWalk& walk) {
    walk.pump(ids_, send(), "bad path");
    while (walk.outcome() == FindOutcome::Running) {
      ASSERT_TRUE(next_listing_or_connected(false)) << server_.log();
      for (auto& l : std::exchange(listings_, {})) {
        EXPECT_TRUE(walk.handle(l.id, std::move(l.result)));
        EXPECT_LE(testing::outstanding(walk), kFindInFlight);
      }
      walk.pump(ids_, send(), "bad path");
    }
  }

  std::vector<std::string> found(const FindWalk& walk) const {
    std::vector<std::string> out;
    for (const auto& r : walk.results()) out.push_back(fs::relative(r.path(), root_).string());
    return out;
  }

  testsupport::TempDir tree_{"korvane-find"};
  fs::path root_;
  testsupport::SshdServer server_;
  ssh::testing::PeerWorld world_;
  // Atomic because the queue's callback may raise it on the worker's thread while the test reads
  // it.
  std::atomic<int> wakes_{0};
  int handled_ = 0;
  std::shared_ptr<sftp::MessageQueue> queue_ = std::make_shared<sftp::MessageQueue>([this] { ++wakes_; });
  // Declared after the queue, the server and the world, so it is destroyed before them.
  std::unique_ptr<sftp::ExplorerWorker> worker_;
  std::vector<sftp::message::Listing> listings_;
  bool connected_ = false;
  // Shared by the searches of one test, as in one window, so no id is used twice and a late reply
  // can't pass for another search's.
  FindIds ids_;
  std::vector<std::uint64_t> sent_;
};

TEST_F(RemoteFind, FindsThroughLinksOnceSkipsHiddenAndCountsUnreadableFolders) {
  FindWalk walk(root_.string(), *parse_name_masks("*.log; deep/"), false);
  run(walk);
  ASSERT_EQ(walk.outcome(), FindOutcome::Done) << walk.message();
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_.front(), kFindFirstId + 1);
  // The loop is listed once more as root/loop, but its resolved path was walked already.
  // Folders first, then by folder and by name in lower case. Root reads the closed folder
  // all the same.
  const bool root = ::geteuid() == 0;
  std::vector<std::string> expected{"sub/deep", "a.log", "B.LOG", "sub/c.log", "sub/deep/d.log"};
  // Index 3 is the place after "sub/deep", "a.log" and "B.LOG": the folder "closed" sorts before
  // "sub".
  if (root) expected.insert(expected.begin() + 3, "closed/x.log");
  EXPECT_EQ(found(walk), expected);
  EXPECT_EQ(walk.unreadable(), root ? 0u : 1u);

  FindWalk hidden(root_.string(), *parse_name_masks("*.log"), true);
  run(hidden);
  const auto all = found(hidden);
  EXPECT_NE(std::find(all.begin(), all.end(), ".cache/e.log"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), ".hidden.log"), all.end());
  EXPECT_GT(sent_.back(), sent_.front()) << "ids go on across the window's searches";
}

TEST_F(RemoteFind, RepliesAfterStopAreIgnoredAlsoByTheNextSearch) {
  // A full search first, to know how many results an undisturbed one finds.
  FindWalk walk(root_.string(), *parse_name_masks("*"), true);
  run(walk);
  ASSERT_EQ(walk.outcome(), FindOutcome::Done);
  const std::size_t whole = walk.results().size();

  FindWalk stopped(root_.string(), *parse_name_masks("*"), true);
  stopped.pump(ids_, send(), "bad path");
  // The first reply lists the root, and only then does the walk know several folders to ask for at
  // once.
  ASSERT_TRUE(next_listing_or_connected(false));
  for (auto& l : std::exchange(listings_, {})) stopped.handle(l.id, std::move(l.result));
  stopped.pump(ids_, send(), "bad path");
  // With no requests under way there would be no late replies, and the rest would prove nothing.
  // The number is taken before end(), while the walk still counts them.
  ASSERT_GT(testing::outstanding(stopped), 1u);
  const std::size_t late = testing::outstanding(stopped);
  stopped.end(FindOutcome::Stopped);
  const std::size_t kept = stopped.results().size();

  FindWalk next(root_.string(), *parse_name_masks("*"), true);
  next.pump(ids_, send(), "bad path");
  std::size_t ignored = 0;
  while (next.outcome() == FindOutcome::Running) {
    ASSERT_TRUE(next_listing_or_connected(false));
    for (auto& l : std::exchange(listings_, {})) {
      // `stopped` gets a copy of the result because `next` takes the original afterwards. It must
      // refuse both its own late replies and those meant for `next`.
      EXPECT_FALSE(stopped.handle(l.id, l.result));
      if (!next.handle(l.id, std::move(l.result))) ++ignored;
    }
    next.pump(ids_, send(), "bad path");
  }
  EXPECT_EQ(stopped.results().size(), kept);
  // Each late reply is refused by `next` exactly once. The count relies on them arriving before
  // `next` is done, as their requests were sent first.
  EXPECT_EQ(ignored, late) << "the stopped search's replies";
  EXPECT_EQ(next.results().size(), whole);
}

}  // namespace
}  // namespace korvane::explorer
