/*
 * Runs one forward from its first bind to its end. Every kind but Remote opens listening sockets
 * first, and their accept loops feed one client queue. A loop then connects, serves the connection
 * until a stop or a loss, ends it politely and, after a loss, waits and connects again. Queue and
 * listeners outlive the single connection, while connection tasks, socket watch and keepalive
 * belong to one serving period. A stop gives an empty result, a failure its text.
 */
#include "forward/session.h"

#include <libssh/libssh.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <functional>
#include <array>
#include <fcntl.h>
#include <random>

#include "base/watch.h"
#include "forward/connections.h"
#include "forward/errors.h"
#include "forward/listeners.h"
#include "forward/remote.h"
#include "forward/socks.h"
#include "forward/tasks.h"
#include "ssh/channel/forwarding.h"
#include "ssh/connection/ending.h"
#include "ssh/connection/keepalive.h"
#include "ssh/connection/session.h"

namespace korvane::forward {
namespace {

using Clock = std::chrono::steady_clock;

// Why a serving period ended: Stopped finishes the forward, Lost sends it on to the reconnect
// delays.
enum class Ended : std::uint8_t { Stopped, Lost };

// Wakes a serving loop when the session's socket has something for it (or room for
// what the session holds), so that a loss and the server's channel opens are seen
// while no connection drives the session.
class SocketWatch final : public base::WaitSource {
 public:
  explicit SocketWatch(ssh::SshSession& session) : session_(session), handled_(session.handled_since()) {
    // The stream_descriptor closes the descriptor it owns, so it gets a duplicate and the session
    // keeps its own socket. If the duplication fails, socket_ stays empty and only handled_ can
    // make this source ready.
    const int fd = ::fcntl(session.descriptor().native_handle(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) socket_.emplace(session.descriptor().get_executor(), fd);
  }
  ~SocketWatch() override { close(); }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Arms the waits for what comes next.
  void arm() {
    handled_ = session_.handled_since();
    if (!socket_) return;
    // A wait outlives a pass of the serving loop that another source ended. The flag stays set
    // until the handler has run, so at most one read wait and one write wait are pending.
    if (!reading_) {
      reading_ = true;
      socket_->async_wait(asio::posix::stream_descriptor::wait_read, handler(&reading_));
    }
    // A socket has room for output nearly all the time, so this wait is armed only while libssh
    // holds unsent data; otherwise it would fire at once on each pass.
    if (!writing_ && (ssh_get_poll_flags(session_.raw()) & SSH_WRITE_PENDING) != 0) {
      writing_ = true;
      socket_->async_wait(asio::posix::stream_descriptor::wait_write, handler(&writing_));
    }
  }
  // Reads and clears the mark in one step, so one event leads to one handle_incoming() in the
  // serving loop.
  bool take_fired() { return std::exchange(fired_, false); }
  bool ready() override { return fired_ || handled_.ready(); }
  void attach(const std::shared_ptr<base::Waker>& w) override {
    wakers_.add(w);
    handled_.attach(w);
  }
  void detach(const std::shared_ptr<base::Waker>& w) override {
    wakers_.remove(w);
    handled_.detach(w);
  }
  // May run twice, from serve() and again from the destructor. Cancelled handlers still run later,
  // perhaps after this object is gone, so alive_ is cleared before the cancel and they return
  // without touching a member.
  void close() {
    *alive_ = false;
    std::error_code ignored;
    if (socket_) socket_->cancel(ignored);
  }

 private:
  // `pending` points at reading_ or writing_ of this object. The handler therefore holds its own
  // share of the alive flag and tests it before it uses either pointer.
  std::function<void(std::error_code)> handler(bool* pending) {
    return [this, pending, alive = alive_](std::error_code ec) {
      if (!*alive) return;
      *pending = false;
      // A failed wait does not count as socket activity, but the waiting loop is woken all the
      // same and can look at the connection again.
      if (!ec) fired_ = true;
      wakers_.wake_all();
    };
  }

  ssh::SshSession& session_;
  ssh::SshSession::HandledSince handled_;
  std::optional<asio::posix::stream_descriptor> socket_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  base::detail::WakerList wakers_;
  bool reading_ = false;
  bool writing_ = false;
  bool fired_ = false;
};

// Holds what has to survive a reconnect: the inputs, the accept loops and the queue of accepted
// clients. What belongs to one connection lives in the frame of serve() instead.
class Session {
 public:
  Session(SessionInputs in, asio::any_io_executor executor)
      : in_(std::move(in)), run_(in_.run), executor_(std::move(executor)), listeners_(executor_) {}

  asio::awaitable<std::optional<FailureText>> run() {
    if (run_.kind != hosts::ForwardKind::Remote) {
      auto bound = co_await bind();
      if (bound) co_return bound;
      // bind() returns nothing both when the sockets listen and when a stop came, so the flag
      // tells the two apart before a connection is tried.
      if (in_.stop.changed()) co_return std::nullopt;
    }
    send(event::Connecting{});
    // The first connection may ask through the interactive prompter and has no overall limit;
    // later attempts use the unattended one and a limit for each attempt.
    ConnectOutcome outcome = co_await connect(in_.interactive, std::nullopt);
    bool never_connected = true;
    std::size_t attempt = 0;
    const Delays& delays = *run_.delays;
    for (;;) {
      if (std::holds_alternative<ConnectStopped>(outcome)) co_return std::nullopt;
      if (auto* done = std::get_if<ConnectDone>(&outcome)) {
        never_connected = false;
        // A connection that came up gives the forward its full row of delays again for the next
        // loss.
        attempt = 0;
        send(event::Running{});
        // Moved out of the outcome so that no extra owner is left behind; end_politely() ends the
        // session fully only as its last owner.
        std::shared_ptr<ssh::SshSession> session = std::move(done->session);
        const Ended ended = co_await serve(session);
        co_await stop_sequence(std::move(session));
        if (ended == Ended::Stopped) co_return std::nullopt;
      } else {
        const auto& failed = std::get<ConnectFailed>(outcome);
        // Read once, so that the text describes the same marks in each language it is built for.
        const HostKeyMarks::Seen marks = in_.marks->read();
        const auto text = [&] {
          return describe_connect_failure(failed.error ? &*failed.error : nullptr, run_.bind_host, run_.bind_port,
                                          marks.unknown_key, marks.key_changed);
        };
        // A start that fails is reported at once, without a retry. Only a forward that has been
        // connected before goes through the delays.
        if (never_connected) co_return FailureText::in_every_language(text);
        // A failure that carries no error counts as retryable here.
        if (failed.error && !is_retryable_failure(*failed.error))
          co_return FailureText::in_every_language([&] {
            return forward_text("forward.error.reconnect_failed", {{"reason", text()}});
          });
      }
      if (delays.empty()) co_return forward_failure("forward.error.connection_lost");
      // With two delays, a loss followed by two failed attempts ends here: attempt has gone from 0
      // to 2, which equals the size.
      if (attempt >= delays.size())
        co_return FailureText::in_every_language([&] { return reconnects_used_text(delays.size()); });
      const auto delay = delays[attempt++];
      // attempt was already raised above, so the event counts from one: the first try of two is
      // reported as 1 of 2.
      send(event::Reconnecting{attempt, delays.size(), delay});
      if (!co_await wait_delay(delay)) co_return std::nullopt;
      outcome = co_await connect(in_.unattended, run_.timings.reconnect_attempt);
    }
  }

 private:
  // The result of try_send is not looked at, so reporting never holds up the session.
  void send(WorkerEvent event) { in_.events.try_send(event); }

  // Nothing when the sockets listen (or a stop came), else the failure text.
  asio::awaitable<std::optional<FailureText>> bind() {
    ssh::ConnectionTask task(executor_, in_.unattended, run_.timings.steps);
    BindOutcome bound = co_await bind_listeners(task, run_.bind_host, run_.bind_port);
    if (auto* failed = std::get_if<BindFailed>(&bound)) co_return failed->text;
    if (std::holds_alternative<BindStopped>(bound)) co_return std::nullopt;
    auto [sender, receiver] = base::make_channel<AcceptedClient>(base::kUnbounded);
    clients_.emplace(std::move(receiver));
    for (auto& listener : std::get<Bound>(bound).listeners)
      listeners_.spawn(run_accept_loop(listener, sender, run_.timings.accept_retry));
    co_return std::nullopt;
  }

  asio::awaitable<ConnectOutcome> connect(std::shared_ptr<ssh::Prompter> handler, std::optional<ssh::Duration> limit) {
    // Null for a remote forward, which binds no local sockets and so has no client queue.
    ClientReceiver* clients = clients_ ? &*clients_ : nullptr;
    co_return co_await connect_and_listen(run_, std::move(handler), limit, in_.stop, clients);
  }

  // False when a stop came during the wait; clients accepted meanwhile are closed.
  asio::awaitable<bool> wait_delay(std::chrono::milliseconds delay) {
    // A fixed end point, so clients that wake the loop do not lengthen the delay.
    const auto until = Clock::now() + delay;
    for (;;) {
      if (in_.stop.changed()) co_return false;
      drop_waiting_clients();
      if (Clock::now() >= until) co_return true;
      std::vector<base::WaitSource*> sources{&in_.stop};
      if (clients_) sources.push_back(&*clients_);
      co_await wait_any(sources, until);
    }
  }

  void drop_waiting_clients() {
    if (!clients_) return;
    while (clients_->try_recv()) {}
  }

  void start_client(AcceptedClient client, const ServingPeriod& period, TaskSet& tasks) {
    // Only a Local forward with a target host has a fixed destination; any other client has to
    // name its own through the SOCKS handshake.
    if (run_.kind == hosts::ForwardKind::Local && run_.target_host) {
      tasks.spawn(serve_local_client(std::move(client), *run_.target_host, run_.target_port, period, run_.timings));
    } else {
      tasks.spawn(serve_socks_client(std::move(client), period, run_.timings));
    }
  }

  void take_server_opens(const std::shared_ptr<ssh::SshSession>& session, TaskSet& tasks) {
    for (auto& open : ssh::take_forwarded_opens(*session)) {
      // An open is matched by its port alone. With a bind port of 8080, an open for port 9090 is
      // refused, and a forward of another kind refuses them all.
      const bool ours = run_.kind == hosts::ForwardKind::Remote && run_.target_host && open.port() == run_.bind_port;
      if (!ours) {
        open.refuse();
        continue;
      }
      tasks.spawn(serve_forwarded_channel(std::move(open), *run_.target_host, run_.target_port, session, run_.timings));
    }
  }

  asio::awaitable<Ended> serve(const std::shared_ptr<ssh::SshSession>& session) {
    TaskSet tasks(executor_);
    SocketWatch watch(*session);
    const ServingPeriod period{session, std::make_shared<AbandonedOpens>()};
    std::uint64_t reported = 0;
    auto next_tick = Clock::now();
    bool clients_left = clients_.has_value();
    // Shuffled before each pass, so no branch has a lasting priority over the others. Once one of
    // them ends the loop, the rest of that pass is skipped.
    std::array<int, 5> order{0, 1, 2, 3, 4};
    Ended ended = Ended::Stopped;
    // An idle forward whose path died hears nothing of it: the keepalive says so.
    base::CancelSender stop_pings(false);
    auto given_up = keep_session_alive(session, stop_pings.subscribe());
    for (bool going = true; going;) {
      std::shuffle(order.begin(), order.end(), random_);
      for (int branch : order) {
        if (!going) break;
        switch (branch) {
          case 0:
            if (in_.stop.changed()) {
              ended = Ended::Stopped;
              going = false;
            }
            break;
          case 1:
            // Incoming packets are handled first, so channel opens they bring are taken in this
            // same pass, before the check for a loss.
            if (watch.take_fired()) session->handle_incoming();
            period.abandoned->look_again();
            take_server_opens(session, tasks);
            if (!ssh_is_connected(session->raw()) || given_up->ready()) {
              ended = Ended::Lost;
              going = false;
            }
            break;
          case 2:
            while (clients_left) {
              auto client = clients_->try_recv();
              if (!client) {
                // A closed queue is left out of later passes and waits; one that is merely empty
                // stays in.
                if (client.error() == base::RecvError::Closed) clients_left = false;
                break;
              }
              start_client(std::move(*client), period, tasks);
            }
            break;
          case 3:
            // The outer optional says that a task has finished, the inner one holds its text for
            // the user and is empty when there is nothing to tell.
            while (auto finished = tasks.take_finished())
              if (*finished) send(event::Notice{std::move(**finished)});
            break;
          case 4:
            // Sends the count at most once per tick and only when it differs from the last one
            // sent. If it goes from 0 to 3 and back to 2 within a tick, only 2 is reported.
            if (Clock::now() >= next_tick) {
              next_tick = Clock::now() + run_.timings.count_tick;
              if (tasks.running() != reported) {
                reported = tasks.running();
                send(event::Connections{reported});
              }
            }
            break;
        }
      }
      if (!going) break;
      std::vector<base::WaitSource*> sources{&in_.stop, &tasks.finished(), given_up.get()};
      // While connections run, their own calls take the session's packets in and notice
      // its loss; watching every packet here too would cost a wake-up each. The server's
      // channel opens of a remote forward are looked for at once, though.
      if (run_.kind == hosts::ForwardKind::Remote || tasks.running() == 0) {
        watch.arm();
        sources.push_back(&watch);
      }
      if (clients_left) sources.push_back(&*clients_);
      // next_tick bounds the sleep, so a changed count is noticed even when no source becomes
      // ready.
      co_await wait_any(sources, next_tick);
    }
    watch.close();
    // No ping may be in flight while the stop sends its own requests on the connection.
    stop_pings.set(true);
    // The tasks were handed the session, so they have to end before the stop sequence checks
    // whether it is the last owner.
    co_await tasks.cancel_and_join();
    period.abandoned->clear();
    // Sent outside the tick, since the loop that would report the drop to zero is over.
    if (reported != 0) send(event::Connections{0});
    co_return ended;
  }

  // Ready once the connection is given up; never while the pings go on or after a stop.
  std::shared_ptr<base::OneShot<bool>> keep_session_alive(const std::shared_ptr<ssh::SshSession>& session,
                                                          base::CancelReceiver stop) {
    // Shared between the serving loop and the detached coroutine, as either may finish first.
    auto given_up = std::make_shared<base::OneShot<bool>>();
    // The coroutine gets a weak pointer, so the pings alone do not keep the session alive. Any end
    // other than GivenUp leaves the result unset.
    asio::co_spawn(
        executor_,
        [given_up, weak = std::weak_ptr(session), pings = run_.timings.keepalive,
         stop = std::move(stop)]() mutable -> asio::awaitable<void> {
          const ssh::KeepaliveEnd end = co_await ssh::keep_alive(std::move(weak), pings, std::move(stop));
          if (end == ssh::KeepaliveEnd::GivenUp) given_up->send(true);
        },
        asio::detached);
    return given_up;
  }

  // The polite end, within its limit: the server's listener first, then the session.
  asio::awaitable<void> stop_sequence(std::shared_ptr<ssh::SshSession> session) {
    // A flag of its own that nothing sets. in_.stop may have changed already, which is often why
    // this runs, and would cut the closing steps short. Prompts are all answered with false.
    base::CancelSender quiet(false);
    ssh::ConnectionTask task(
        executor_,
        ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; }, quiet.subscribe()),
        run_.timings.steps);
    auto ending = end_politely(task, std::move(session));
    co_await task.run_time_limited<void>(run_.timings.stop_sequence, std::move(ending));
  }

  asio::awaitable<ssh::Result<void>> end_politely(ssh::ConnectionTask& task, std::shared_ptr<ssh::SshSession> session) {
    // After a loss there is no server left to ask, so the listener is cancelled only while the
    // session is still connected.
    if (run_.kind == hosts::ForwardKind::Remote && ssh_is_connected(session->raw())) {
      auto cancelling = ssh::cancel_forward(task, *session, normalise_host(run_.bind_host), run_.bind_port);
      co_await std::move(cancelling);
    }
    if (session.use_count() == 1) {
      co_await ssh::end_session(task, std::move(session), "");
    } else {
      // Something else still holds the session, so only the disconnect is sent.
      ssh_disconnect(session->raw());
    }
    co_return ssh::Result<void>{};
  }

  SessionInputs in_;
  // Refers to the caller's ForwardRun, which has to outlive the session. It is initialised from
  // in_, so in_ must stay declared before it.
  const ForwardRun& run_;
  asio::any_io_executor executor_;
  TaskSet listeners_;
  // Filled by bind(), and empty for the whole life of a remote forward.
  std::optional<ClientReceiver> clients_;
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

asio::awaitable<std::optional<FailureText>> forward_session(SessionInputs in) {
  auto executor = co_await asio::this_coro::executor;
  // Lives in this coroutine's frame, so it stays valid for as long as run() is suspended.
  Session session(std::move(in), executor);
  co_return co_await session.run();
}

}  // namespace korvane::forward
