#include "ssh/sftp/worker.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ssh/connection/ending.h"

namespace korvane::ssh::sftp {
namespace {

using Clock = std::chrono::steady_clock;

// What the worker, the dispatcher and the probe share; owned by all three.
struct WorkerShared {
  explicit WorkerShared(SftpEvents events) : engine(std::make_shared<SftpEngine>(events)) {}
  base::WatchSender<bool> shutdown{false};
  base::WatchSender<bool> cancel{false};
  std::shared_ptr<TransferAnswers> answers = std::make_shared<TransferAnswers>();
  std::shared_ptr<Prompter> handler;
  std::shared_ptr<SftpEngine> engine;
  std::atomic<bool> busy{false};
};

asio::awaitable<void> sleep_for(Clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

bool emit(const SftpEvents& events, SftpEvent e) { return emit_sftp_event(events, std::move(e)).has_value(); }

asio::awaitable<void> disconnect(WorkerShared& s) {
  s.cancel.set(true);
  clear_pending_replies(*s.handler);
  {
    auto guard = co_await s.engine->lock.write();
    s.engine->client.reset();
  }
  (void)emit(s.engine->events, ConnectionNotice{ConnectionNotice::Kind::Disconnected, std::nullopt});
}

void stop_dispatch(WorkerShared& s) {
  s.shutdown.set(true);
  s.cancel.set(true);
  clear_pending_replies(*s.handler);
}

asio::awaitable<void> dispatch_request(std::shared_ptr<WorkerShared> s, base::Receiver<SftpRequest> requests,
                                       base::Sender<SftpRequest> batches) {
  for (;;) {
    auto next = co_await requests.async_recv();
    if (!next) break;
    if (auto* a = std::get_if<request::AnswerPrompt>(&*next)) {
      complete_pending_reply(*s->handler, a->prompt_id, std::move(a->answer));
    } else if (auto* q = std::get_if<request::AnswerQuestion>(&*next)) {
      (void)co_await s->answers->send(TransferAnswer{q->question_id, q->apply_to_all, q->choice});
    } else if (std::holds_alternative<request::Cancel>(*next)) {
      s->cancel.set(true);
      clear_pending_replies(*s->handler);
    } else if (std::holds_alternative<request::Disconnect>(*next)) {
      co_await disconnect(*s);
    } else if (std::holds_alternative<request::Shutdown>(*next)) {
      break;
    } else if (is_batch_request(*next)) {
      if (s->busy.exchange(true)) {
        (void)emit(s->engine->events, BatchFailed{Error(SftpError{SftpError::Kind::Busy})});
        continue;
      }
      s->cancel.set(false);
      if (!co_await batches.async_send(std::move(*next))) break;
    }
  }
  stop_dispatch(*s);
}

// Connects raced against the cancel signal; the client is installed by the start.
asio::awaitable<Result<SharedClient>> connect(WorkerShared& s, const SftpConnectRequest& connection,
                                              const StartLimits& limits) {
  auto stop = s.cancel.subscribe();
  if (stop.borrow()) co_return std::unexpected(Error(Cancelled{}));
  co_return co_await start_sftp_session(connection, s.handler, *s.engine, std::move(stop), limits);
}

struct Served {
  bool events_closed = false;
};

asio::awaitable<Served> serve_batch(WorkerShared& s, const SftpConnectRequest& connection, const SftpRequest& r,
                                    const WorkerOptions& options) {
  const auto& events = s.engine->events;
  auto client = co_await current_client(*s.engine);
  if (!client) {
    auto made = co_await connect(s, connection, options.limits);
    if (!made) {
      if (made.error().get<EventsClosed>()) co_return Served{true};
      if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::ConnectFailed, made.error()})) co_return Served{true};
    } else {
      client = co_await current_client(*s.engine);
    }
  }
  if (client && options.batches) {
    TransferControl control{events, s.cancel.subscribe(), s.answers};
    auto ran = co_await options.batches(r, *client, control);
    if (!ran && !ran.error().get<Cancelled>()) {
      if (ran.error().get<EventsClosed>()) co_return Served{true};
      if (!emit(events, BatchFailed{ran.error()})) co_return Served{true};
    }
  }
  s.busy.store(false);
  co_return Served{!emit(events, BatchEnded{})};
}

}  // namespace

bool is_batch_request(const SftpRequest& r) {
  return std::holds_alternative<request::Resume>(r) || std::holds_alternative<request::Discard>(r);
}

asio::awaitable<void> run_sftp_latency_probe(SftpEvents events, std::shared_ptr<SftpEngine> engine,
                                             base::WatchReceiver<bool> stop, ProbeTimings timings) {
  std::weak_ptr<SftpClient> last;
  auto last_start = Clock::now();
  bool measured_once = false;
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    co_await sleep_for(timings.poll);
    if (stop.borrow()) co_return;
    auto client = co_await current_client(*engine);
    if (!client) continue;
    const auto now = Clock::now();
    const bool same = measured_once && last.lock().get() == client->get();
    if (same && now - last_start < timings.spacing) continue;
    last = *client;
    last_start = now;
    measured_once = true;
    auto session = (*client)->connection();
    if (!session) continue;  // a terminal's stream: nothing to ping

    struct Measurement {
      bool done = false;
      std::optional<Duration> result;
    };
    auto m = std::make_shared<Measurement>();
    asio::co_spawn(
        ex,
        [m, session, limit = timings.reply_limit, ex]() -> asio::awaitable<void> {
          auto [keep, never] = base::make_cancel_signal();
          ConnectionTask task(ex, new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; },
                                                     std::move(never)));
          m->result = co_await measure_latency(task, *session, limit);
          m->done = true;
        },
        asio::detached);
    session.reset();
    bool abandoned = false;
    while (!m->done) {
      co_await sleep_for(std::chrono::milliseconds(10));
      if (m->done) break;
      if (Clock::now() - last_start >= timings.poll) {
        auto now_current = co_await current_client(*engine);
        if (!now_current || now_current->get() != client->get()) {
          abandoned = true;
          break;
        }
      }
    }
    client.reset();
    if (abandoned) continue;
    std::optional<std::chrono::nanoseconds> rt;
    if (m->result) rt = std::chrono::duration_cast<std::chrono::nanoseconds>(*m->result);
    if (!emit(events, Latency{rt})) co_return;
  }
}

asio::awaitable<Result<void>> run_sftp_worker(const SftpConnectRequest& connection,
                                              base::Receiver<SftpRequest> requests, SftpEvents events,
                                              WorkerOptions options) {
  auto s = std::make_shared<WorkerShared>(events);
  s->handler = new_client_handler(
      [events](const ConnectionPrompt& prompt, std::uint64_t id) {
        return emit(events, ConnectionPromptEvent{prompt, id});
      },
      s->shutdown.subscribe());
  auto [batch_tx, batch_rx] = base::make_channel<SftpRequest>(1);
  auto ex = co_await asio::this_coro::executor;
  // Both end on their own: the dispatcher before the loop sees the shutdown it
  // sets, the probe at its next look after it.
  asio::co_spawn(ex, dispatch_request(s, std::move(requests), std::move(batch_tx)), asio::detached);
  asio::co_spawn(ex, run_sftp_latency_probe(events, s->engine, s->shutdown.subscribe(), options.probe),
                 asio::detached);

  auto first = co_await connect(*s, connection, options.limits);
  if (!first) {
    if (first.error().get<EventsClosed>()) co_return std::unexpected(first.error());
    if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::ConnectFailed, first.error()}))
      co_return std::unexpected(Error(EventsClosed{}));
  }

  auto shutdown = s->shutdown.subscribe();
  for (;;) {
    if (shutdown.borrow()) break;
    auto client = co_await current_client(*s->engine);
    std::weak_ptr<SftpClient> weak;
    std::optional<base::WatchReceiver<bool>> closed;
    if (client) {
      weak = *client;
      closed = (*client)->closed();
    }
    client.reset();
    auto waker = std::make_shared<base::Waker>(ex);
    batch_rx.attach(waker);
    shutdown.attach(waker);
    if (closed) closed->attach(waker);
    std::optional<SftpRequest> batch;
    bool lost = false, stop = false;
    for (;;) {
      waker->reset();
      if (auto r = batch_rx.try_recv()) {
        batch = std::move(*r);
        break;
      } else if (r.error() == base::RecvError::Closed || shutdown.changed()) {
        stop = true;
        break;
      }
      if (closed && (closed->borrow() || closed->changed())) {
        lost = true;
        break;
      }
      co_await waker->wait(std::nullopt);
    }
    batch_rx.detach(waker);
    shutdown.detach(waker);
    if (closed) closed->detach(waker);
    if (stop) break;
    if (lost) {
      if (auto c = weak.lock()) co_await release_client(*s->engine, c);
      continue;
    }
    auto served = co_await serve_batch(*s, connection, *batch, options);
    if (served.events_closed) co_return std::unexpected(Error(EventsClosed{}));
  }

  {
    auto guard = co_await s->engine->lock.write();
    s->engine->client.reset();
  }
  co_return Result<void>{};
}

}  // namespace korvane::ssh::sftp
