// An explorer's worker thread against a real sshd, its messages taken from the queue
// as the window takes them: one wake-up per empty-to-full turn, passes of 128.

#include "sftp/explorer_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/wait.h"

namespace korvane::sftp {
namespace {

using namespace std::chrono_literals;

TEST(MessageQueue, WakesOnceAndTakesPassesOf128) {
  int wakes = 0;
  MessageQueue queue([&] { ++wakes; });
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(queue.push(message::Latency{std::chrono::nanoseconds(i)}));
  EXPECT_EQ(wakes, 1) << "one wake-up while nobody drained";
  std::vector<std::size_t> passes;
  std::int64_t expected_next = 0;
  // The owner drains once per wake-up, as a posted call would.
  for (int handled = 0; handled < wakes; ++handled) {
    auto pass = queue.drain();
    passes.push_back(pass.size());
    for (auto& m : pass) EXPECT_EQ(std::get<message::Latency>(m).round_trip->count(), expected_next++);
  }
  // 300 messages make two full passes and a rest of 44. The first push wakes once, and the first
  // two drains wake again because 172 and then 44 are left, hence 3 wake-ups.
  EXPECT_EQ(passes, (std::vector<std::size_t>{128, 128, 44}));
  EXPECT_EQ(wakes, 3) << "idle now: nothing is posted";
  EXPECT_TRUE(queue.drain().empty());
  EXPECT_EQ(wakes, 3);
  // The last full drain left nothing behind and cleared the pending mark, so this push wakes
  // again: 3 becomes 4.
  ASSERT_TRUE(queue.push(message::BatchEnded{}));
  EXPECT_EQ(wakes, 4);
  queue.close();
  EXPECT_FALSE(queue.push(message::BatchEnded{})) << "a closed queue refuses, which ends the worker";
}

// The queue's messages, drained on the test's thread whenever a wake-up came.
struct Window {
  // Atomic because the worker's thread may count up while the test's thread reads; handled belongs
  // to the test's thread alone.
  std::atomic<int> wakes{0};
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>([this] { ++wakes; });
  std::vector<ExplorerMessage> seen;
  int handled = 0;

  // Takes messages until an M is among those seen, and gives null at the limit. The search starts
  // at the oldest message, so an M seen earlier is returned again. The pointer leads into seen and
  // may dangle once a later call appends to it.
  template <class M>
  const M* wait_for(std::chrono::milliseconds limit = 15s) {
    const M* hit = nullptr;
    testsupport::wait_until(
        [&] {
          // One drain per wake-up: a drain that leaves messages behind counts another wake-up, so
          // the loop goes on until they are taken too.
          while (handled < wakes) {
            ++handled;
            for (auto& m : queue->drain()) seen.push_back(std::move(m));
          }
          for (const auto& m : seen)
            if ((hit = std::get_if<M>(&m))) return true;
          return false;
        },
        limit);
    return hit;
  }
};

TEST(ExplorerWorker, AsksTheHostKeyThroughTheQueueListsAndJoinsOnStop) {
  i18n::set_current_locale_value(i18n::locale_from_name("en"));
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;  // the host key is unknown: the connect asks
  std::ofstream(server.dir() / "listed.txt") << "x";
  SftpTransportFactory factory{world.context, world.data.path() / "upload-resume",
                               world.data.path() / "download-resume"};
  Window window;
  // Declared after window, so it is destroyed, and its thread joined, first; the queue's callback
  // uses the window.
  auto worker = std::make_unique<ExplorerWorker>(
      make_sftp_transport(factory, ssh::testing::plan_for(server, ssh::AuthKind::Key), OwnConnection{world.typed}),
      window.queue);
  const auto* prompt = window.wait_for<message::ConnectionPrompt>();
  ASSERT_TRUE(prompt) << server.log();
  EXPECT_TRUE(std::holds_alternative<ssh::UnknownHostKey>(prompt->prompt));
  ASSERT_TRUE(worker->send(ssh::sftp::request::AnswerPrompt{prompt->id, ssh::PromptAnswer::trust()}));
  ASSERT_TRUE(window.wait_for<message::Connected>()) << server.log();

  ASSERT_TRUE(worker->send(ssh::sftp::request::List{7, server.dir().string()}));
  const auto* listing = window.wait_for<message::Listing>();
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->id, 7u);
  ASSERT_TRUE(listing->result) << listing->result.error();
  bool found = false;
  for (const auto& e : listing->result->entries) found = found || e.name == "listed.txt";
  EXPECT_TRUE(found);

  // A listing that fails arrives as text.
  ASSERT_TRUE(worker->send(ssh::sftp::request::List{8, (server.dir() / "missing").string()}));
  // wait_for would find listing 7 again, so this loop looks for id 8 by hand. The wait for
  // BatchEnded serves to drain the queue, for up to 50 ms at a time; its result is not used.
  const auto end = std::chrono::steady_clock::now() + 15s;
  const message::Listing* failed = nullptr;
  while (!failed && std::chrono::steady_clock::now() < end) {
    window.wait_for<message::BatchEnded>(50ms);
    for (const auto& m : window.seen)
      if (auto* l = std::get_if<message::Listing>(&m); l && l->id == 8) failed = l;
  }
  ASSERT_TRUE(failed);
  ASSERT_FALSE(failed->result);
  EXPECT_FALSE(failed->result.error().empty());

  worker->stop();
  EXPECT_FALSE(worker->running()) << "stop returns with the thread joined";
  // Refused because running() is already false, so the emptied channel is not touched.
  EXPECT_FALSE(worker->send(ssh::sftp::request::Disconnect{}));
}

}  // namespace
}  // namespace korvane::sftp
