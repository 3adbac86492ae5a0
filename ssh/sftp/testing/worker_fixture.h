/*
 * Drives an SFTP worker from the test's own thread. start must come first, since it opens the
 * request channel and spawns the worker's coroutine, which makes progress only while run_until
 * turns the io_context. The recorder gathers the events that count, all and last_snapshot search,
 * and stop ends the run with a Shutdown request.
 */
#pragma once

// A worker on a private runtime for the peer tests: its events kept, its
// questions answered by a policy, and waits that run the runtime meanwhile.

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <optional>

#include "ssh/testing/peer_fixture.h"
#include "ssh/sftp/sync.h"
#include "ssh/sftp/testing/peers.h"
#include "ssh/sftp/worker.h"

namespace korvane::ssh::sftp::testing {

inline SftpConnectRequest own_request(const ssh::testing::PeerWorld& world, const testsupport::SshdServer& server) {
  auto plan = ssh::testing::plan_for(server, AuthKind::Key);
  // Braced initializers are evaluated left to right, so sftp_endpoint reads the plan before the
  // last member moves it away.
  return SftpConnectRequest{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                            world.data.path() / "download-resume", PlanSource{std::move(plan)}};
}

struct Worker {
  asio::io_context io;
  EventRecorder recorder;
  std::optional<base::Sender<SftpRequest>> tx;
  std::optional<Result<void>> ended;
  // The answer (apply_to_all, choice) to each question; unset: left open.
  std::function<std::optional<std::pair<std::uint8_t, std::uint8_t>>(const TransferQuestion&)> answer;
  // Index of the first recorded event that answer_questions has not looked at yet.
  std::size_t answered = 0;

  // The coroutine captures request by reference, so the caller must keep it alive until the worker
  // ends.
  void start(const SftpConnectRequest& request, WorkerOptions options = {}) {
    auto [t, rx] = base::make_channel<SftpRequest>(base::kUnbounded);
    tx = std::move(t);
    // Written over whatever probe the caller passed in options.
    options.probe = {.spacing = std::chrono::milliseconds(300), .reply_limit = std::chrono::milliseconds(2000)};
    asio::co_spawn(
        io,
        [&, rx = std::move(rx), options]() mutable -> asio::awaitable<void> {
          ended = co_await run_sftp_worker(request, std::move(rx), recorder.sink(), options);
        },
        asio::detached);
  }
  void send(SftpRequest r) { tx->send(std::move(r)); }
  void answer_questions() {
    // The index moves past each event once, so a question the policy leaves open is not offered to
    // it again.
    for (; answered < recorder.events.size(); ++answered) {
      auto* q = std::get_if<TransferQuestion>(&recorder.events[answered]);
      if (!q || !answer) continue;
      if (auto a = answer(*q)) send(request::AnswerQuestion{q->id, a->first, a->second});
    }
  }
  // Counts from the start of the recording, so the n of wait_for is a running total and not a
  // number of new events.
  template <class E>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& e : recorder.events) n += std::holds_alternative<E>(e);
    return n;
  }
  // Runs until `done` holds or `limit` passes; answers questions meanwhile.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      run_for(io, std::chrono::milliseconds(10));
      answer_questions();
    }
    // Asked once more, since the last slice may have met the condition just as the time ran out.
    return done();
  }
  template <class E>
  bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return run_until([&] { return count<E>() >= n; }, limit);
  }
  // The pointers refer to the recorder's own events, not to copies.
  template <class E>
  std::vector<const E*> all() const {
    std::vector<const E*> out;
    for (const auto& e : recorder.events)
      if (auto* x = std::get_if<E>(&e)) out.push_back(x);
    return out;
  }
  // The last snapshot of the batch.
  const ProgressSnapshot* last_snapshot() const {
    auto s = all<BatchSnapshot>();
    return s.empty() ? nullptr : s.back()->snapshot.get();
  }
  void stop() {
    if (tx) send(request::Shutdown{});
    run_until([&] { return ended.has_value(); }, std::chrono::seconds(10));
  }
};

}  // namespace korvane::ssh::sftp::testing
