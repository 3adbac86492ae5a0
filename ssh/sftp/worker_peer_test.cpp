// The worker against a real sshd: its connection questions, the latency ping, a
// second batch refused while one runs, and the orderly stop.

#include <gtest/gtest.h>

#include <fstream>

#include "ssh/testing/peer_fixture.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/worker.h"
#include "testsupport/pausable_relay.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using ssh::testing::PeerWorld;
using ssh::testing::plan_for;

SftpConnectRequest own_request(const PeerWorld& world, const testsupport::SshdServer& server) {
  auto plan = plan_for(server, AuthKind::Key);
  return SftpConnectRequest{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                            world.data.path() / "download-resume", PlanSource{std::move(plan)}};
}

struct Worker {
  asio::io_context io;
  testing::EventRecorder recorder;
  std::optional<base::Sender<SftpRequest>> tx;
  std::optional<Result<void>> ended;
  std::chrono::milliseconds reply_limit = 2000ms;
  KeepaliveLimits keepalive = keepalive_limits();

  void start(const SftpConnectRequest& request, WorkerOptions options) {
    auto [t, rx] = base::make_channel<SftpRequest>(base::kUnbounded);
    tx = std::move(t);
    options.probe = {.spacing = 300ms, .reply_limit = reply_limit, .keepalive = keepalive};
    asio::co_spawn(
        io,
        [&, rx = std::move(rx), options]() mutable -> asio::awaitable<void> {
          ended = co_await run_sftp_worker(request, std::move(rx), recorder.sink(), options);
        },
        asio::detached);
  }
  template <class E>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& e : recorder.events) n += std::holds_alternative<E>(e);
    return n;
  }
  template <class E>
  bool wait_for(std::size_t n, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (count<E>() < n && std::chrono::steady_clock::now() < end) testing::run_for(io, 20ms);
    return count<E>() >= n;
  }
};

TEST(SftpWorkerPeer, AsksTheHostKeyQuestionPingsAndStops) {
  testsupport::SshdServer server;
  PeerWorld world;  // the host key is unknown: the connect asks
  Worker w;
  auto request = own_request(world, server);
  w.start(request, {});
  ASSERT_TRUE(w.wait_for<ConnectionPromptEvent>(1)) << server.log();
  std::uint64_t id = 0;
  for (auto& e : w.recorder.events)
    if (auto* p = std::get_if<ConnectionPromptEvent>(&e)) id = p->id;
  w.tx->send(request::AnswerPrompt{id, PromptAnswer::trust()});
  ASSERT_TRUE(w.wait_for<Connected>(1)) << server.log();
  ASSERT_TRUE(w.wait_for<Latency>(2));
  for (auto& e : w.recorder.events)
    if (auto* l = std::get_if<Latency>(&e)) {
      ASSERT_TRUE(l->round_trip.has_value());
      EXPECT_LT(*l->round_trip, 2s);
    }
  w.tx->send(request::Disconnect{});
  ASSERT_TRUE(w.wait_for<ConnectionNotice>(1));
  auto& notice = std::get<ConnectionNotice>(w.recorder.events.back());
  EXPECT_EQ(notice.kind, ConnectionNotice::Kind::Disconnected);
  // The connection goes with the client: the server's child for it ends.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!ssh::testing::children_of(server.pid()).empty() && std::chrono::steady_clock::now() < end)
    testing::run_for(w.io, 20ms);
  EXPECT_TRUE(ssh::testing::children_of(server.pid()).empty()) << "still connected after the disconnect";
  const auto pings = w.count<Latency>();
  testing::run_for(w.io, 500ms);
  EXPECT_EQ(w.count<Latency>(), pings) << "no client, no ping";
  w.tx->send(request::Shutdown{});
  testing::run_for(w.io, 200ms);
  ASSERT_TRUE(w.ended);
  EXPECT_TRUE(*w.ended);
  // The probe ends with the shutdown that wakes it: nothing is left to run.
  const auto idle_by = std::chrono::steady_clock::now() + 10s;
  while (!w.io.stopped() && std::chrono::steady_clock::now() < idle_by) testing::run_for(w.io, 20ms);
  EXPECT_TRUE(w.io.stopped()) << "work still queued after the shutdown";
}

// A disconnect while a ping waits for a path that died: the abandoned ping lets go of the
// session once the probe hears of the disconnect, so the connection closes without
// waiting out the ping's own limit.
TEST(SftpWorkerPeer, ADisconnectDuringAnUnansweredPingClosesTheConnection) {
  testsupport::SshdServer server;
  testsupport::PausableRelay relay(server.port());
  PeerWorld world;
  std::ofstream(world.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
  auto plan = plan_for(server, AuthKind::Key);
  plan.port = relay.port();
  SftpConnectRequest request{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                             world.data.path() / "download-resume", PlanSource{std::move(plan)}};
  Worker w;
  w.reply_limit = 20000ms;
  w.start(request, {});
  ASSERT_TRUE(w.wait_for<Connected>(1)) << server.log();
  ASSERT_TRUE(w.wait_for<Latency>(1));
  ASSERT_EQ(relay.connections(), 1u);
  relay.pause();
  // A ping goes out into the dead path and waits (up to its 20 s limit).
  testing::run_for(w.io, 600ms);
  w.tx->send(request::Disconnect{});
  const auto end = std::chrono::steady_clock::now() + 8s;
  while (relay.connections() != 0 && std::chrono::steady_clock::now() < end) testing::run_for(w.io, 20ms);
  EXPECT_EQ(relay.connections(), 0u) << "the connection stayed open behind the abandoned ping";
  w.tx->send(request::Shutdown{});
  testing::run_for(w.io, 200ms);
}

// An idle connection whose path died without a word: while its pings come back it stays;
// once they go unanswered for the keepalive's intervals it is dropped, as a closed one is.
TEST(SftpWorkerPeer, AnIdleConnectionWhosePathDiedIsDropped) {
  testsupport::SshdServer server;
  testsupport::PausableRelay relay(server.port());
  PeerWorld world;
  std::ofstream(world.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
  auto plan = plan_for(server, AuthKind::Key);
  plan.port = relay.port();
  SftpConnectRequest request{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                             world.data.path() / "download-resume", PlanSource{std::move(plan)}};
  Worker w;
  w.reply_limit = 100ms;
  w.keepalive = {200ms, 3};
  w.start(request, {});
  ASSERT_TRUE(w.wait_for<Connected>(1)) << server.log();
  // Pings every 200 ms: ten answered ones span more than the 600 ms that give a connection up.
  ASSERT_TRUE(w.wait_for<Latency>(10));
  EXPECT_EQ(w.count<ConnectionNotice>(), 0u) << "answered pings keep the connection";
  relay.pause();
  ASSERT_TRUE(w.wait_for<ConnectionNotice>(1));
  EXPECT_EQ(std::get<ConnectionNotice>(w.recorder.events.back()).kind, ConnectionNotice::Kind::Dropped);
  w.tx->send(request::Shutdown{});
  testing::run_for(w.io, 200ms);
}

TEST(SftpWorkerPeer, ASecondBatchIsRefusedWhileOneRunsAndCancelEndsIt) {
  testsupport::SshdServer server;
  PeerWorld world;
  world.trust(server);
  Worker w;
  int runs = 0;
  WorkerOptions options;
  options.batches = [&runs](const SftpRequest&, SharedClient client,
                            const TransferControl& control) -> asio::awaitable<Result<void>> {
    ++runs;
    // Stands for a long transfer: a request raced against the stop.
    for (;;) {
      auto r = co_await run_controlled(control, sftp_realpath(*client, "."));
      if (!r) co_return std::unexpected(r.error());
    }
  };
  auto request = own_request(world, server);
  w.start(request, options);
  ASSERT_TRUE(w.wait_for<Connected>(1)) << server.log();
  w.tx->send(request::Resume{});
  w.tx->send(request::Resume{});
  ASSERT_TRUE(w.wait_for<BatchFailed>(1));
  for (auto& e : w.recorder.events)
    if (auto* f = std::get_if<BatchFailed>(&e)) {
      auto* s = f->error.get<SftpError>();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->kind, SftpError::Kind::Busy);
    }
  EXPECT_EQ(w.count<BatchEnded>(), 0u);
  w.tx->send(request::Cancel{});
  ASSERT_TRUE(w.wait_for<BatchEnded>(1));
  EXPECT_EQ(w.count<BatchFailed>(), 1u) << "a cancel is no failure";
  // The flag is lowered when the next batch is handed over.
  w.tx->send(request::Resume{});
  testing::run_for(w.io, 300ms);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w.count<BatchEnded>(), 1u);
  w.tx.reset();  // the explorer goes away
  testing::run_for(w.io, 300ms);
  ASSERT_TRUE(w.ended);
  EXPECT_TRUE(*w.ended);
}

TEST(SftpWorkerPeer, WithoutAServerItStaysUpAndConnectsOnDemand) {
  std::optional<testsupport::SshdServer> server(std::in_place);
  PeerWorld world;
  world.trust(*server);
  auto request = own_request(world, *server);
  server.reset();
  Worker w;
  w.start(request, {});
  ASSERT_TRUE(w.wait_for<ConnectionNotice>(1));
  EXPECT_EQ(std::get<ConnectionNotice>(w.recorder.events.back()).kind, ConnectionNotice::Kind::ConnectFailed);
  w.tx->send(request::Resume{});
  ASSERT_TRUE(w.wait_for<BatchEnded>(1));
  EXPECT_EQ(w.count<ConnectionNotice>(), 2u);
  EXPECT_EQ(w.count<Connecting>(), 2u);
  EXPECT_EQ(w.count<Latency>(), 0u);
  w.tx->send(request::Shutdown{});
  testing::run_for(w.io, 200ms);
  ASSERT_TRUE(w.ended);
}

}  // namespace
}  // namespace korvane::ssh::sftp
