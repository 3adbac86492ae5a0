/*
 * Drives the channel from both ends with threads and coroutines, checking the bound, item order,
 * closing from either side, deadlines and wake-ups. Where a test needs a thread to be blocked, it
 * polls that thread's id until it sleeps and only then acts, so the result comes from a wake-up
 * and not from lucky timing. The lifetime of every sender and receiver copy matters: one copy left
 * alive keeps its end open, and a loop that receives until the end would not finish.
 */
#include "base/channel.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/thread_state.h"
#include "testsupport/wait.h"
#include "base/testing/receiver_watch.h"

namespace korvane::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, SenderWaitsForRoomAndKeepsItsOrder) {
  auto [tx, rx] = make_channel<int>(2);
  std::atomic<int> sent{0};
  std::atomic<pid_t> producer_tid{0};
  std::thread producer([&, tx = tx]() mutable {
    producer_tid = ::gettid();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(tx.send(i));
      ++sent;
    }
  });
  // The bound holds the producer after two items until the receiver takes some: it is
  // parked in its third send (or, were the bound broken, done with all five).
  EXPECT_TRUE(testsupport::wait_until(
      [&] { return sent.load() == 5 || (sent.load() >= 2 && testsupport::thread_sleeps(producer_tid)); }, 5s));
  // Two queued items weigh 2, and a third would need 1 <= 2 - 2, so the third send is still
  // waiting and has not been counted.
  EXPECT_EQ(sent.load(), 2);
  std::vector<int> got;
  // Each take frees one unit and wakes the producer, so five takes let all its sends finish before
  // the join.
  for (int i = 0; i < 5; ++i) got.push_back(*rx.recv());
  producer.join();
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Channel, WeightBoundsBytesAndAHeavyItemPassesAnEmptyQueue) {
  auto [tx, rx] = make_channel<std::string>(10, [](const std::string& s) { return s.size(); });
  std::string six(6, 'a');
  ASSERT_TRUE(tx.try_send(six));
  std::string five(5, 'b');
  // Six are queued, so 10 - 6 = 4 units are left and an item of 5 does not fit.
  EXPECT_EQ(tx.try_send(five).error(), SendError::Full);
  EXPECT_EQ(five.size(), 5u);  // a refused item stays with the caller
  EXPECT_EQ(testing::queued_weight(rx), 6u);
  EXPECT_EQ(rx.recv()->size(), 6u);
  std::string huge(100, 'c');
  // Taking the six brought the queued weight back to 0, where has_room accepts any weight, so 100
  // passes a bound of 10.
  EXPECT_TRUE(tx.try_send(huge));
  EXPECT_EQ(rx.recv()->size(), 100u);
}

TEST(Channel, ReceiversDrainWhatIsLeftAfterTheLastSenderIsGone) {
  auto [tx, rx] = make_channel<int>(kUnbounded);
  auto second = tx;
  tx.send(1);
  second.send(2);
  // The copy counts as a second sender, so this reset lowers the count to one and the channel
  // stays open.
  tx.reset();
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_EQ(*rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty) << "one sender is still there";
  second.send(3);
  second.reset();
  EXPECT_EQ(*rx.recv(), 3);
  // No sender is left and the queue is empty, so recv returns at once instead of waiting.
  EXPECT_FALSE(rx.recv());
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
}

TEST(Channel, AWaitingSenderIsRefusedWhenTheReceiverGoes) {
  auto [tx, rx] = make_channel<int>(1);
  tx.send(1);
  // Starts at -1 so that a send that never returned cannot pass for a refused one, which stores 0.
  std::atomic<int> outcome{-1};
  std::atomic<pid_t> producer_tid{0};
  std::thread producer([&, tx = tx]() mutable {
    producer_tid = ::gettid();
    outcome = tx.send(2) ? 1 : 0;
  });
  ASSERT_TRUE(testsupport::wait_until([&] { return producer_tid != 0 && testsupport::thread_sleeps(producer_tid); }));
  // This is the only receiver, so its reset closes the channel, drops the queued 1 and wakes the
  // parked send; without that wake the join below would hang.
  rx.reset();
  producer.join();
  EXPECT_EQ(outcome.load(), 0);
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(3));
}

TEST(Channel, CloseRefusesSendersWhileReceiverCopiesLive) {
  auto [tx, rx] = make_channel<int>(kUnbounded);
  auto other = rx;
  tx.send(1);
  // Closing through one copy ends the whole channel and clears the queued 1, so the other copy
  // finds Closed and no item.
  other.close();
  EXPECT_FALSE(tx.send(2));
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
}

TEST(Channel, RecvUntilReturnsAtTheDeadline) {
  auto [tx, rx] = make_channel<int>(kUnbounded);
  auto start = std::chrono::steady_clock::now();
  // The sender is still alive, so only the deadline can end this wait.
  EXPECT_EQ(rx.recv_until(start + 30ms).error(), RecvError::Empty);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  const pid_t receiver = ::gettid();
  std::thread later([tx = tx, receiver]() mutable {
    // Sent once the receiver is parked in its wait: the wake, not the deadline, must end it.
    EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::thread_sleeps(receiver); }));
    tx.send(7);
  });
  EXPECT_EQ(*rx.recv_until(std::chrono::steady_clock::now() + 5s), 7);
  later.join();
}

TEST(Channel, CoroutinesSendAndReceiveWithoutBlockingTheirRuntime) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1);
  auto [back_tx, back_rx] = make_channel<int>(kUnbounded);
  std::vector<int> got;
  bool ticked = false;
  // Receives from another thread's sender; a timer on the same runtime still runs.
  asio::co_spawn(
      io,
      [&, rx = rx]() mutable -> asio::awaitable<void> {
        while (auto v = co_await rx.async_recv()) got.push_back(*v);
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer t(co_await asio::this_coro::executor, 5ms);
        co_await t.async_wait(asio::use_awaitable);
        ticked = true;
      },
      asio::detached);
  // async_send suspends on a full bound until the other thread takes.
  asio::co_spawn(
      io,
      [back = back_tx]() mutable -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) co_await back.async_send(i * 10);
      },
      asio::detached);
  // Leaves the coroutine's own copy as the only sender of this channel.
  back_tx.reset();
  // The sender is moved, not copied: it goes away with the thread, and that end is what stops the
  // async_recv loop and lets io.run() return.
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 4; ++i) tx.send(i);
  });
  rx.reset();
  io.run();
  producer.join();
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(ticked);
  std::vector<int> back;
  while (auto v = back_rx.try_recv()) back.push_back(*v);
  EXPECT_EQ(back, (std::vector<int>{0, 10, 20}));
}

TEST(Channel, AsyncSendWaitsForRoomThatAThreadMakes) {
  asio::io_context io;
  auto [tx, rx] = make_channel<int>(1);
  int sent = 0;
  // The coroutine owns the only sender, so the channel ends when it finishes; the consumer's recv
  // loop then stops and can be joined.
  asio::co_spawn(
      io,
      [&, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i)
          if (co_await tx.async_send(i)) ++sent;
      },
      asio::detached);
  std::vector<int> got;
  std::thread consumer([&, rx = std::move(rx)]() mutable {
    while (auto v = rx.recv()) got.push_back(*v);
  });
  io.run();
  consumer.join();
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

TEST(Channel, AHookWakerIsCalledOnceForAnItemAndTheEndAfterIt) {
  auto [tx, rx] = make_channel<int>(1);
  int woken = 0;
  auto waker = std::make_shared<Waker>([&] { ++woken; });
  rx.attach(waker);
  EXPECT_EQ(woken, 0);
  ASSERT_TRUE(tx.send(7));
  { auto gone = std::move(tx); }  // the end wakes too, but the first wake-up stands
  EXPECT_EQ(woken, 1);
  // Arms the waker again. Otherwise the count would stay at 1 below even if detach did nothing.
  waker->reset();
  auto [tx2, rx2] = make_channel<int>(1);
  rx2.attach(waker);
  rx2.detach(waker);
  ASSERT_TRUE(tx2.send(8));  // detached: nobody is told
  EXPECT_EQ(woken, 1);
}

}  // namespace
}  // namespace korvane::base
