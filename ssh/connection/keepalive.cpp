/*
 * Pings a session in a loop and tells the caller why the loop ended. Each round locks the weak
 * session pointer for one ping, notes an answer in the Keepalive record, passes the result to the
 * report and then checks how long ago the last answer came. The stop receiver is checked before a
 * ping, after it and during the wait between pings.
 */
#include "ssh/connection/keepalive.h"

#include <libssh/libssh.h>

#include <asio/this_coro.hpp>

#include <algorithm>
#include <utility>

#include "ssh/connection/ending.h"
#include "ssh/connection/session.h"
#include "ssh/prompt.h"

namespace korvane::ssh {
namespace {

using Clock = std::chrono::steady_clock;

// False when the stop came before `until`.
asio::awaitable<bool> wait_unless_stopped(Clock::time_point until, base::CancelReceiver& stop) {
  auto ex = co_await asio::this_coro::executor;
  auto waker = std::make_shared<base::Waker>(ex);
  stop.attach(waker);
  while (!stop.changed() && Clock::now() < until) {
    waker->reset();
    // Checked again after the reset, which could otherwise wipe out the wake of a stop that came
    // just before it.
    if (stop.changed()) break;
    co_await waker->wait(until);
  }
  stop.detach(waker);
  co_return !stop.changed();
}

// One ping within its limit, cancelled by the stop.
asio::awaitable<std::optional<Duration>> ping_once(SshSession& session, Duration limit, base::CancelReceiver stop) {
  auto ex = co_await asio::this_coro::executor;
  auto handler = new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; }, std::move(stop));
  ConnectionTask task(ex, std::move(handler));
  auto round_trip = co_await measure_latency(task, session, limit);
  co_return round_trip;
}

}  // namespace

KeepaliveLimits keepalive_limits() {
  const auto config = client_config(false);
  return {std::chrono::seconds(config->keepalive_seconds), config->keepalive_max};
}

Error keepalive_error() {
  return Error(LibraryError{LibraryError::Kind::NoAnswer, "keepalives went unanswered"});
}

bool is_keepalive_error(const Error& error) {
  const auto* lib = error.find<LibraryError>();
  return lib && lib->kind == LibraryError::Kind::NoAnswer;
}

asio::awaitable<KeepaliveEnd> keep_alive(std::weak_ptr<SshSession> session, KeepalivePings pings,
                                         base::CancelReceiver stop, PingReport report) {
  const Duration period = std::min(pings.period, pings.limits.interval);
  Keepalive keepalive(pings.limits, Clock::now());
  for (;;) {
    if (stop.changed()) co_return KeepaliveEnd::Stopped;
    const auto started = Clock::now();
    std::optional<Duration> round_trip;
    {
      auto held = session.lock();
      if (!held || !ssh_is_connected(held->raw())) co_return KeepaliveEnd::Stopped;
      round_trip = co_await ping_once(*held, pings.reply_limit, stop);
    }
    if (stop.changed()) co_return KeepaliveEnd::Stopped;
    const auto now = Clock::now();
    if (round_trip) keepalive.answered(now);
    if (report && !report(round_trip)) co_return KeepaliveEnd::Stopped;
    // With an interval of 30 s, a max of 3 and the last answer at 0 s, failed pings ending at 35
    // and 65 s change nothing, and one ending at 95 s gives up, as 95 is at least 90. The report
    // runs first, so it hears of that last ping too.
    if (keepalive.given_up(now)) co_return KeepaliveEnd::GivenUp;
    // Counted from the start of the ping, so the time spent on a reply doesn't stretch the period.
    const bool waited = co_await wait_unless_stopped(started + period, stop);
    if (!waited) co_return KeepaliveEnd::Stopped;
  }
}

}  // namespace korvane::ssh
