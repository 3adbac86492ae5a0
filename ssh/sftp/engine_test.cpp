// The engine's lock and release, the lost-connection rule, and the transfer
// control's stop race and questions, over a scripted peer.

#include <gtest/gtest.h>

#include <cerrno>

#include "ssh/sftp/control.h"
#include "ssh/connection/keepalive.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::SeenPacket;

using Recorder = testing::EventRecorder;

// A peer that answers INIT and then only what `answer` says; READs of "/slow" never.
testing::ScriptedPeer::Script script() {
  // An empty reply leaves the request waiting, which is how the tests hold one open. The body's
  // first string is taken as the path, as it is in stat and remove requests, and the reply repeats
  // the request's id so that the client can match the two.
  return [](const SeenPacket& p) -> std::vector<std::uint8_t> {
    if (p.type == fxp::kInit) return testing::version_packet(3);
    PacketReader r(p.body);
    const std::string path = r.string();
    if (path == "/slow") return {};
    return testing::status_packet(p.id, fx::kNoSuchFile);
  };
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = testing::start_client(io, peer.take_fd());
    ASSERT_TRUE(c);
    client = *c;
  }
  // Leaves out the INIT packet of the handshake in SetUp, so 0 means that no request reached the
  // peer.
  std::size_t requests_seen() const { return peer.seen().size() - 1; }

  asio::io_context io;
  testing::ScriptedPeer peer{script()};
  SharedClient client;
  Recorder recorder;
  // Optional so that a test can destroy the sender itself and not just set its flag. It has to
  // stay declared before `control`, whose initializer subscribes to it.
  std::optional<base::WatchSender<bool>> stop_tx{std::in_place, false};
  TransferControl control{recorder.sink(), stop_tx->subscribe(), std::make_shared<TransferAnswers>()};
};

TEST_F(ControlTest, AStoppedControlSendsNothing) {
  stop_tx->set(true);
  auto r = run(io, controlled_stat(control, client, "/x"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().get<Cancelled>(), nullptr);
  // Gives a wrongly sent packet time to reach the peer before the count is read.
  testing::run_for(io, 20ms);
  EXPECT_EQ(requests_seen(), 0u);
}

TEST_F(ControlTest, AStopWhileARequestWaitsEndsItAtOnce) {
  std::optional<Result<std::optional<FileMetadata>>> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out = co_await controlled_stat(control, client, "/slow"); }, asio::detached);
  testing::run_for(io, 30ms);
  // Still empty after 30 ms, which shows that the request was waiting when the stop came and did
  // not fail early.
  EXPECT_FALSE(out);
  stop_tx->set(true);
  testing::run_for(io, 30ms);
  ASSERT_TRUE(out);
  EXPECT_NE(out->error().get<Cancelled>(), nullptr);
}

TEST_F(ControlTest, AFlagSetAndClearedUnseenLetsTheRequestFinish) {
  std::optional<Result<std::optional<FileMetadata>>> out;
  // Both changes happen before the request starts, so it finds the flag false again although the
  // value has changed since `control` subscribed. Only the flag's present value may count as a
  // stop.
  stop_tx->set(true);
  stop_tx->set(false);
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out = co_await controlled_stat(control, client, "/x"); }, asio::detached);
  testing::run_for(io, 100ms);
  ASSERT_TRUE(out);
  ASSERT_TRUE(*out) << "its own result";
  // The peer answered "no such file", which a stat turns into a success without metadata, not into
  // an error.
  EXPECT_FALSE(out->value().has_value());
}

TEST_F(ControlTest, TheWorkerGoingAwayStopsWaitingRequests) {
  std::optional<Result<std::optional<FileMetadata>>> out;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { out = co_await controlled_stat(control, client, "/slow"); }, asio::detached);
  testing::run_for(io, 30ms);
  // Destroys the sender without ever setting the flag to true; a waiting request has to treat that
  // as a stop too, or it would wait on "/slow" for good.
  stop_tx.reset();
  testing::run_for(io, 30ms);
  ASSERT_TRUE(out);
  EXPECT_NE(out->error().get<Cancelled>(), nullptr);
}

TEST_F(ControlTest, OwnFailuresPassUnchanged) {
  // The peer gives the same status as for a stat of "/x", but a remove has to hand it on as an
  // error and not as Cancelled.
  auto r = run(io, controlled_remove(control, client, "/x"));
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().get<SftpStatusError>(), nullptr);
}

TEST_F(ControlTest, QuestionsNumberAnswerAndStop) {
  // Starts a question and runs the loop for 10 ms, long enough for it to be sent or refused. The
  // coroutine writes its result through the reference later, so each `out` has to outlive its
  // question; an empty one means that it still waits.
  auto ask = [&](std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>>& out) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> { out = co_await ask_transfer_question(control, "/p", Error(Cancelled{}), 1); },
        asio::detached);
    testing::run_for(io, 10ms);
  };
  auto last_id = [&] { return std::get<TransferQuestion>(recorder.events.back()).id; };
  auto answer = [&](TransferAnswer a) {
    run(io, control.answers->send(a));
    testing::run_for(io, 10ms);
  };

  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> first;
  ask(first);
  const auto id1 = last_id();
  answer({id1 + 100, 0, 1});  // another question's answer is dropped
  EXPECT_FALSE(first);
  // The id picks the waiting question and the other two fields come back as the pair, here {1, 4}.
  answer({id1, 1, 4});
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, (std::pair<std::uint8_t, std::uint8_t>{1, 4}));

  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> second;
  ask(second);
  answer({last_id(), 0, 2});
  ASSERT_TRUE(second);
  EXPECT_NE(second->error().get<Cancelled>(), nullptr) << "choice 2 stops";

  // Stopped: no number is taken and nothing is sent.
  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> third;
  const auto before = recorder.events.size();
  // Nothing has been sent since the second question, so this is still its id.
  const auto id2 = last_id();
  stop_tx->set(true);
  ask(third);
  ASSERT_TRUE(third);
  EXPECT_NE(third->error().get<Cancelled>(), nullptr);
  EXPECT_EQ(recorder.events.size(), before);
  stop_tx->set(false);
  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> fourth;
  ask(fourth);
  // The refused third question used up no number: had the second been 2, this one would be 3.
  EXPECT_EQ(last_id(), id2 + 1);

  // A stop while it waits ends it; its late answer is dropped by the next wait.
  const auto id4 = last_id();
  stop_tx->set(true);
  testing::run_for(io, 10ms);
  ASSERT_TRUE(fourth);
  EXPECT_NE(fourth->error().get<Cancelled>(), nullptr);
  // The flag has to be cleared first, or the fifth question would be refused like the third.
  stop_tx->set(false);
  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> fifth;
  ask(fifth);
  // Carries the fourth question's id, so the fifth must go on waiting and take only the answer
  // with its own.
  answer({id4, 0, 1});
  EXPECT_FALSE(fifth);
  answer({last_id(), 0, 3});
  ASSERT_TRUE(fifth && *fifth);
  EXPECT_EQ((*fifth)->second, 3);

  // With the recorder no longer accepting events, the question cannot be delivered, so it has to
  // fail at once instead of waiting for an answer that nobody can give.
  recorder.listening = false;
  std::optional<Result<std::pair<std::uint8_t, std::uint8_t>>> sixth;
  ask(sixth);
  ASSERT_TRUE(sixth);
  EXPECT_NE(sixth->error().get<EventsClosed>(), nullptr);
}

TEST(SftpEngine, ReleaseTakesOutOnlyTheSameClientOnce) {
  asio::io_context io;
  testing::ScriptedPeer peer1(script()), peer2(script());
  auto a = testing::start_client(io, peer1.take_fd());
  auto b = testing::start_client(io, peer2.take_fd());
  ASSERT_TRUE(a && b);
  Recorder rec;
  SftpEngine engine(rec.sink());
  run(io, install_client(engine, *a));
  // `a` is current, so releasing `b` must neither remove it nor send a notice.
  run(io, release_client(engine, *b));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(run(io, current_client(engine)).has_value());
  run(io, release_client(engine, *a));
  // The second release finds no client, which is why just one event is expected below.
  run(io, release_client(engine, *a));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(std::get<ConnectionNotice>(rec.events[0]).kind, ConnectionNotice::Kind::Dropped);
  EXPECT_FALSE(run(io, current_client(engine)).has_value());
}

TEST(SftpEngine, WritersAreNotOvertakenByLaterReaders) {
  asio::io_context io;
  base::AsyncRwLock lock;
  std::vector<std::string> order;
  // The captures live in the lambda object and not in the coroutine, so `reader` and `writer` must
  // exist until io.run() returns. The name is a by-value parameter and is kept by the coroutine
  // itself.
  auto reader = [&](std::string name) -> asio::awaitable<void> {
    auto g = co_await lock.read();
    order.push_back(name);
    asio::steady_timer t(io, 5ms);
    co_await t.async_wait(asio::use_awaitable);
  };
  auto writer = [&]() -> asio::awaitable<void> {
    auto g = co_await lock.write();
    order.push_back("w");
  };
  // The three start in this order: r1 takes the lock and holds it for 5 ms, the writer queues
  // behind it, and r2 arrives while r1 is still reading. A lock that let r2 join r1 would give r1,
  // r2, w.
  asio::co_spawn(io, reader("r1"), asio::detached);
  asio::co_spawn(io, writer(), asio::detached);
  asio::co_spawn(io, reader("r2"), asio::detached);
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"r1", "w", "r2"}));
}

TEST(SftpEngine, WhatCountsAsALostConnection) {
  struct Case {
    Error error;
    bool lost;
  };
  // The nested row hides EPIPE under three SftpError layers, so it passes only if the whole chain
  // is walked. "session closed" has to match exactly, hence the false row with "!", while
  // "RecvError" counts anywhere in the text.
  const Case cases[] = {
      {SftpStatusError{7, "", ""}, true},
      {SftpStatusError{6, "", ""}, true},
      {SftpStatusError{4, "", ""}, false},
      {SftpStatusError{2, "", ""}, false},
      {Error(SftpError{SftpError::Kind::ListFailed},
             Error(SftpError{SftpError::Kind::DeleteFailed}, Error(SftpError{}, io_error(EPIPE)))),
       true},
      {io_error(EACCES), false},
      {TerminalNotConnected{}, true},
      {SftpLibraryError{SftpLibraryError::Kind::Timeout, {}}, true},
      {SftpLibraryError{SftpLibraryError::Kind::Unexpected, "session closed"}, true},
      {SftpLibraryError{SftpLibraryError::Kind::Unexpected, "x RecvError y"}, true},
      {SftpLibraryError{SftpLibraryError::Kind::Unexpected, "session closed!"}, false},
      {SftpLibraryError{SftpLibraryError::Kind::UnexpectedPacket, {}}, false},
      {Cancelled{}, false},
      // Unanswered keepalives beneath a failed request.
      {Error(SftpError{SftpError::Kind::ListFailed}, keepalive_error()), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_connection_lost(c.error), c.lost) << c.error.full_text();
}

}  // namespace
}  // namespace korvane::ssh::sftp
