/*
 * Runs one SFTP connection as three cooperating coroutines that share a WorkerShared. The
 * dispatcher reads requests, starts file tasks detached, acts on answers and cancels itself, and
 * passes batches through a one-slot channel to the worker loop, which serves them one after
 * another. The probe follows the engine's client and pings its connection. The engine is the one
 * lasting owner of the client, so code that waits keeps a weak pointer or reads the client again
 * afterwards. Results leave as events, and an event that is refused ends the worker loop with
 * EventsClosed.
 */
#include "ssh/sftp/worker.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include <type_traits>
#include <variant>
#include <vector>

#include "ssh/connection/keepalive.h"
#include "ssh/sftp/edit.h"
#include "ssh/sftp/request_tasks.h"
#include "ssh/sftp/transfer_batch.h"
#include "base/try.h"

namespace korvane::ssh::sftp {
namespace {

using Clock = std::chrono::steady_clock;

// What the worker, the dispatcher and the probe share; owned by all three.
struct WorkerShared {
  // The handler is still null after construction. run_sftp_worker sets it before it spawns the
  // dispatcher, which dereferences it without a check.
  explicit WorkerShared(SftpEvents events) : engine(std::make_shared<SftpEngine>(events)) {}
  // Turns true once, in stop_dispatch, and is not set back.
  base::WatchSender<bool> shutdown{false};
  // Stays true after a cancel or disconnect until the dispatcher accepts the next batch and sets
  // it back to false.
  base::WatchSender<bool> cancel{false};
  std::shared_ptr<TransferAnswers> answers = std::make_shared<TransferAnswers>();
  std::shared_ptr<Prompter> handler;
  std::shared_ptr<SftpEngine> engine;
  // Set by the dispatcher when it accepts a batch and cleared by serve_batch when that batch is
  // over, so it covers the time in the channel as well as the run.
  std::atomic<bool> busy{false};
};

// False means that the event was not taken. Callers that can end the worker turn this into
// EventsClosed; the others drop the result with a void cast.
bool emit(const SftpEvents& events, SftpEvent e) {
  return emit_sftp_event(events, std::move(e)).has_value();
}

// The cancel signal comes before the wait for the lock, so a running batch or connect is told to
// stop first. A batch that then finds no client sees the signal as well and counts as cancelled
// instead of reconnecting.
asio::awaitable<void> disconnect(WorkerShared& s) {
  s.cancel.set(true);
  clear_pending_replies(*s.handler);
  {
    auto guard = co_await s.engine->lock.write();
    s.engine->set_client(std::nullopt);
  }
  (void)emit(s.engine->events, ConnectionNotice{ConnectionNotice::Kind::Disconnected, std::nullopt});
}

// Both signals are needed: shutdown ends the worker loop and the probe, while cancel stops a batch
// or connect that the loop is still waiting for.
void stop_dispatch(WorkerShared& s) {
  s.shutdown.set(true);
  s.cancel.set(true);
  clear_pending_replies(*s.handler);
}

// The file tasks: each answers once, through the engine's events.
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::List request) {
  const std::uint64_t id = request.id;
  // Stays empty unless the listing was asked for in parts. The closing Listing event with the same
  // id is sent in both cases.
  ListingPartSink parts;
  if (request.in_parts)
    parts = [events = engine->events, id](std::vector<RemoteEntry> entries) {
      return emit_sftp_event(events, ListingPart{id, std::move(entries)});
    };
  auto r = co_await run_list_directory(*engine, std::move(client), std::move(request.path), std::move(parts));
  (void)emit(engine->events, Listing{id, std::move(r)});
}
// start_task picks the overload by the type of the request. Arguments are taken by value because
// the coroutine runs detached and outlives the frame that started it. An empty client does not
// stop the task, so the request still gets its answer.
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::Operate req) {
  auto r = co_await run_file_operation(*engine, std::move(client), std::move(req.operation));
  (void)emit(engine->events, OperationDone{req.id, std::move(r)});
}
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::OpenText req) {
  auto r = co_await run_open_text(*engine, std::move(client), std::move(req.path));
  (void)emit(engine->events, TextOpened{req.id, std::move(r)});
}
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::ReadFile req) {
  const std::uint64_t id = req.id;
  auto r = co_await run_read_file(*engine, std::move(client), std::move(req.path), req.max_size, false);
  // This starting value is never sent, as both branches below replace it. The event carries only
  // the bytes out of the larger result of run_read_file.
  Result<std::vector<std::uint8_t>> bytes = std::unexpected(Error(Cancelled{}));
  if (r)
    bytes = std::move(r->bytes);
  else
    bytes = std::unexpected(r.error());
  (void)emit(engine->events, FileRead{id, std::move(bytes)});
}
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::SaveText req) {
  auto r = co_await run_save_text(*engine, std::move(client), std::move(req.path), std::move(req.bytes), req.expected);
  (void)emit(engine->events, SaveDone{req.id, std::move(r)});
}
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::FetchLocalCopy req) {
  auto r = co_await run_fetch_local_copy(*engine, std::move(client), std::move(req.path), std::move(req.local));
  (void)emit(engine->events, LocalCopyFetched{req.id, std::move(r)});
}
// Answers with SaveDone, as SaveText does, so the receiver handles both kinds of save alike and
// matches them by id.
asio::awaitable<void> file_task(std::shared_ptr<SftpEngine> engine, std::optional<SharedClient> client,
                                request::UploadLocalCopy req) {
  auto r = co_await run_upload_local_copy(*engine, std::move(client), std::move(req.local), std::move(req.path),
                                          req.expected);
  (void)emit(engine->events, SaveDone{req.id, std::move(r)});
}

// A request type that satisfies FileTask also needs a file_task overload, or start_task does not
// compile.
bool is_file_task(const SftpRequest& r) {
  return std::visit([](const auto& req) { return FileTask<std::decay_t<decltype(req)>>; }, r);
}

// Starts a file task with the client current now; never waits for it.
asio::awaitable<void> start_task(WorkerShared& s, SftpRequest r) {
  auto ex = co_await asio::this_coro::executor;
  // The task gets its own reference to this client, so a reconnect in the meantime does not move a
  // running task to another connection.
  auto client = co_await current_client(*s.engine);
  std::visit(
      [&](auto& req) {
        // The lambda is compiled for each alternative of the variant, and those that are not file
        // tasks have no overload to call. For them it does nothing.
        if constexpr (FileTask<std::decay_t<decltype(req)>>)
          asio::co_spawn(ex, file_task(s.engine, std::move(client), std::move(req)), asio::detached);
      },
      r);
}

// Must not wait for a batch or a connect: both may need an AnswerPrompt, AnswerQuestion or Cancel
// that only this loop reads. It owns a share of the state because it runs detached from the
// worker's frame.
asio::awaitable<void> dispatch_request(std::shared_ptr<WorkerShared> s, base::Receiver<SftpRequest> requests,
                                       base::Sender<SftpRequest> batches) {
  for (;;) {
    auto next = co_await requests.async_recv();
    if (!next) break;
    if (is_file_task(*next)) {
      co_await start_task(*s, std::move(*next));
    } else if (auto* a = std::get_if<request::AnswerPrompt>(&*next)) {
      complete_pending_reply(*s->handler, a->prompt_id, std::move(a->answer));
    } else if (auto* q = std::get_if<request::AnswerQuestion>(&*next)) {
      co_await s->answers->send(TransferAnswer{q->question_id, q->apply_to_all, q->choice});
    } else if (std::holds_alternative<request::Cancel>(*next)) {
      // Stops the batch but leaves the client in the engine, unlike Disconnect.
      s->cancel.set(true);
      clear_pending_replies(*s->handler);
    } else if (std::holds_alternative<request::Disconnect>(*next)) {
      co_await disconnect(*s);
    } else if (std::holds_alternative<request::Shutdown>(*next)) {
      break;
    } else if (is_batch_request(*next)) {
      // exchange sets the flag and returns its old value in one step. A second batch is refused
      // with Busy and not queued, and the running one is left alone.
      if (s->busy.exchange(true)) {
        (void)emit(s->engine->events, BatchFailed{Error(SftpError{SftpError::Kind::Busy})});
        continue;
      }
      // Must come before the send. The loop may start the batch once it is in the channel, and a
      // signal left true by an earlier Cancel would make connect return Cancelled at once.
      s->cancel.set(false);
      // A failed send means that the worker loop no longer receives, so there is nothing left to
      // dispatch for.
      if (!co_await batches.async_send(std::move(*next))) break;
    }
  }
  // Reached from each way out of the loop: closed requests, Shutdown, or a failed send.
  stop_dispatch(*s);
}

// Connects, giving up as soon as the cancel signal fires; the caller that started the
// worker installs the client it returns.
asio::awaitable<Result<SharedClient>> connect(WorkerShared& s, const SftpConnectRequest& connection,
                                              const StartLimits& limits) {
  auto stop = s.cancel.subscribe();
  // A signal that is already true ends the attempt before a session is started.
  if (stop.borrow()) co_return std::unexpected(Error(Cancelled{}));
  // The engine is passed along because the callers here do not install the returned client: they
  // rely on the engine holding it and read it back with current_client.
  co_return co_await start_sftp_session(connection, s.handler, *s.engine, std::move(stop), limits);
}

// Tells the worker loop whether to end. Other failures of a batch have been sent as events by then
// and leave the loop running.
struct Served {
  bool events_closed = false;
};

// Waits for the time d or until the signal turns true, whichever comes first. The end is fixed
// once, so a wake without a cancel leads to another wait for the remainder and does not lengthen
// the whole.
asio::awaitable<void> sleep_until_cancelled(Clock::duration d, base::WatchReceiver<bool> cancel) {
  auto ex = co_await asio::this_coro::executor;
  auto waker = std::make_shared<base::Waker>(ex);
  cancel.attach(waker);
  const auto end = Clock::now() + d;
  while (Clock::now() < end && !cancel.borrow()) {
    waker->reset();
    // Checked again after the reset, which would otherwise wipe out the wake of a signal that
    // fired just before it and let the wait run its full time.
    if (cancel.borrow()) break;
    co_await waker->wait(end);
  }
  cancel.detach(waker);
}

Error reconnect_notice(std::chrono::milliseconds wait, std::uint64_t attempt) {
  SftpError e;
  e.kind = SftpError::Kind::ReconnectIn;
  // Rounded up so that a short wait is not announced as zero: 300 ms gives 1 second, 2500 ms gives
  // 3.
  e.seconds = static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::seconds>(wait).count());
  e.attempt = attempt;
  return e;
}

// The kept batch's files, with up to three reconnects in the life of the batch.
// Nothing, or EventsClosed.
asio::awaitable<Result<void>> run_with_reconnects(WorkerShared& s, const SftpConnectRequest& connection,
                                                  const WorkerOptions& options, KeptBatch& kept,
                                                  const TransferControl& control,
                                                  const SnapshotCallback& emit_snapshot) {
  const auto& events = s.engine->events;
  // Needs a kept batch that is not empty; serve_transfers returns before this call when there is
  // none.
  auto& tracker = *tracker_of(kept);
  // Counts over all drops within this call and is not reset by a successful reconnect. With the
  // default waits, a first drop that takes two tries uses up 1 s and 3 s, and the next drop starts
  // with the 10 s wait. A Resume makes a new call and so starts from zero.
  std::size_t attempts = 0;
  for (;;) {
    // Read anew in each round, since a reconnect has put another client into the engine.
    auto client = co_await current_client(*s.engine);
    Result<void> ran;
    if (!client) {
      // Disconnect removes the client and sets the signal, so a missing client together with the
      // signal is the user's doing and must not lead to a reconnect.
      if (control.stop.borrow())
        ran = std::unexpected(Error(Cancelled{}));
      else
        ran =
            std::unexpected(Error(IoError{ENOTCONN, "not connected"}, Error(SftpError{SftpError::Kind::NoConnection})));
    } else {
      tracker.progress_set_state(TransferState::Transferring, emit_snapshot);
      ran = co_await run_kept_batch(kept, *client, control, emit_snapshot);
    }
    if (ran) co_return Result<void>{};
    if (ran.error().find<EventsClosed>()) co_return std::unexpected(ran.error());
    if (!is_connection_lost(ran.error())) {
      // A cancel is no failure and gets no BatchFailed, only the Stopped state. The kept batch is
      // left as it is.
      if (!ran.error().get<Cancelled>() && !emit(events, BatchFailed{ran.error()}))
        co_return std::unexpected(Error(EventsClosed{}));
      tracker.progress_set_state(TransferState::Stopped, emit_snapshot);
      co_return Result<void>{};
    }
    {
      // The lost client is taken out before the waits, so that file tasks started meanwhile do not
      // get it. The block releases the lock before the events and the sleep below.
      auto guard = co_await s.engine->lock.write();
      s.engine->set_client(std::nullopt);
    }
    if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::DroppedKept, std::nullopt}))
      co_return std::unexpected(Error(EventsClosed{}));
    bool again = false;
    while (attempts < options.reconnect_waits.size()) {
      const auto wait = options.reconnect_waits[attempts];
      // Raised before the notice is made, so the first try is announced as attempt 1 with the wait
      // at index 0.
      ++attempts;
      tracker.fields().notice = reconnect_notice(wait, attempts);
      tracker.progress_set_state(TransferState::Reconnecting, emit_snapshot);
      co_await sleep_until_cancelled(wait, control.stop);
      if (control.stop.borrow()) break;
      auto made = co_await connect(s, connection, options.limits);
      if (!made) {
        if (made.error().get<EventsClosed>()) co_return std::unexpected(made.error());
        if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::Failed, made.error()}))
          co_return std::unexpected(Error(EventsClosed{}));
        // Only a lost connection is worth the next wait; another kind of failure ends the tries
        // even if waits are left.
        if (!is_connection_lost(made.error())) break;
        continue;
      }
      // The rest of the files may go only to the host that the batch began with, so a different
      // key ends the batch instead of resuming it.
      if ((*made)->host_key() != *host_key_of(kept)) {
        {
          auto guard = co_await s.engine->lock.write();
          // Waiting for the lock lets other coroutines run, so the engine may hold a different
          // client or none by now. Only the one made here is removed.
          if (s.engine->client && s.engine->client->get() == made->get()) s.engine->set_client(std::nullopt);
        }
        if (!emit(events, BatchFailed{Error(SftpError{SftpError::Kind::HostKeyChanged})}))
          co_return std::unexpected(Error(EventsClosed{}));
        break;
      }
      again = true;
      break;
    }
    // Reached without success after a cancel, a changed host key, a failure other than a lost
    // connection, or when the waits are used up. The result is still success, because the worker
    // itself goes on.
    if (!again) {
      tracker.progress_set_state(TransferState::Stopped, emit_snapshot);
      co_return Result<void>{};
    }
  }
}

// Resume and Discard carry no direction of their own, so it comes from the kept plan. With nothing
// kept the answer is false.
bool is_download(const SftpRequest& r, const KeptBatch& kept) {
  if (std::holds_alternative<request::Download>(r)) return true;
  if (std::holds_alternative<request::Upload>(r)) return false;
  return std::holds_alternative<std::shared_ptr<DownloadPlan>>(kept);
}

asio::awaitable<Result<void>> serve_transfers(WorkerShared& s, const SftpConnectRequest& connection,
                                              const SftpRequest& r, const WorkerOptions& options, KeptBatch& kept,
                                              SharedClient client) {
  const auto& events = s.engine->events;
  const bool download = is_download(r, kept);
  TransferControl control{events, s.cancel.subscribe(), s.answers};
  const BatchContext context{connection.endpoint, connection.upload_resume_folder, connection.download_resume_folder};
  auto planned = co_await run_transfer_batch(r, kept, events, client, control, context, download);
  // Given up before the transfers run, as run_with_reconnects takes its client from the engine; a
  // reference here would keep a dropped client alive through the reconnects.
  client.reset();
  // Shared with the snapshot callback. The state changes below return nothing, so this flag is how
  // a refused snapshot becomes EventsClosed at the end.
  auto refused = std::make_shared<bool>(false);
  auto emit_snapshot = batch_snapshots(events, download, refused);
  if (!planned) {
    if (planned.error().find<EventsClosed>()) co_return std::unexpected(planned.error());
    if (!emit(events, BatchFailed{planned.error()})) co_return std::unexpected(Error(EventsClosed{}));
    if (auto* tracker = tracker_of(kept)) {
      tracker->progress_set_state(TransferState::Stopped, emit_snapshot);
    } else {
      // Without a tracker there is no progress to update, so a snapshot is built by hand with a
      // single failed result and an empty name. The receiver thus sees a Stopped state here too.
      auto snapshot = std::make_shared<ProgressSnapshot>();
      snapshot->results.push_back(ItemResult{std::string(), planned.error(), ItemOutcome::Failed});
      snapshot->state = TransferState::Stopped;
      if (!emit(events, BatchSnapshot{std::move(snapshot), download})) co_return std::unexpected(Error(EventsClosed{}));
    }
    co_return Result<void>{};
  }
  // An empty kept batch must not go further, since the tracker is dereferenced from here on.
  if (std::holds_alternative<request::Discard>(r) || std::holds_alternative<std::monostate>(kept))
    co_return Result<void>{};
  KORVANE_CO_TRY_VOID(co_await run_with_reconnects(s, connection, options, kept, control, emit_snapshot));
  auto* tracker = tracker_of(kept);
  // A batch that stopped with files still pending keeps its Stopped state; only one with nothing
  // left is marked Finished, and not a second time.
  if (pending_of(kept)->empty() && tracker->fields().state != TransferState::Finished)
    tracker->progress_set_state(TransferState::Finished, emit_snapshot);
  if (*refused) co_return std::unexpected(Error(EventsClosed{}));
  co_return Result<void>{};
}

asio::awaitable<Served> serve_batch(WorkerShared& s, const SftpConnectRequest& connection, const SftpRequest& r,
                                    const WorkerOptions& options, KeptBatch& kept) {
  const auto& events = s.engine->events;
  auto client = co_await current_client(*s.engine);
  if (!client) {
    auto made = co_await connect(s, connection, options.limits);
    if (!made) {
      if (made.error().get<EventsClosed>()) co_return Served{true};
      if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::ConnectFailed, made.error()})) co_return Served{true};
    } else {
      // Read from the engine and not from the result of connect: if a Disconnect has removed the
      // client by now, both branches below are skipped and only BatchEnded follows.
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
  } else if (client) {
    auto served = co_await serve_transfers(s, connection, r, options, kept, std::move(*client));
    if (!served) co_return Served{true};
  }
  // Cleared before BatchEnded is sent, so that a receiver which answers that event with the next
  // batch is not refused as Busy.
  s.busy.store(false);
  co_return Served{!emit(events, BatchEnded{})};
}

// The pings of one client's own connection: each round trip is its latency, and a
// connection given up ends the client's session, which the worker then drops.
asio::awaitable<void> keep_client_alive(SftpEvents events, std::weak_ptr<SftpClient> client,
                                        std::weak_ptr<SshSession> session, base::CancelReceiver stop,
                                        ProbeTimings timings, std::shared_ptr<bool> refused,
                                        std::shared_ptr<base::Waker> probe) {
  const KeepalivePings pings{timings.keepalive, timings.spacing, timings.reply_limit};
  // An empty round trip is passed on as a Latency without a value. When the event is refused, the
  // flag is set before the wake, because the probe looks at the flag once it is awake.
  auto report = [events, refused, probe](std::optional<Duration> round_trip) {
    std::optional<std::chrono::nanoseconds> rt;
    if (round_trip) rt = std::chrono::duration_cast<std::chrono::nanoseconds>(*round_trip);
    if (emit(events, Latency{rt})) return true;
    *refused = true;
    probe->wake();
    return false;
  };
  const KeepaliveEnd end = co_await keep_alive(std::move(session), pings, std::move(stop), report);
  // Only a connection that stopped answering is ended here. Pings that were stopped because the
  // client changed must leave the session alone.
  if (end != KeepaliveEnd::GivenUp) co_return;
  // The client is held weakly, so the pings do not keep a connection open; one that is gone needs
  // no ending.
  if (auto held = client.lock()) held->session().end(keepalive_error());
}

}  // namespace

// Discard belongs here although it transfers nothing: it concerns the kept batch, which lives in
// the worker loop's frame and is out of the dispatcher's reach.
bool is_batch_request(const SftpRequest& r) {
  return std::holds_alternative<request::Upload>(r) || std::holds_alternative<request::Download>(r) ||
         std::holds_alternative<request::Resume>(r) || std::holds_alternative<request::Discard>(r);
}

asio::awaitable<void> run_sftp_latency_probe(SftpEvents events, std::shared_ptr<SftpEngine> engine,
                                             base::WatchReceiver<bool> stop, ProbeTimings timings) {
  auto ex = co_await asio::this_coro::executor;
  auto refused = std::make_shared<bool>(false);
  // Woken by the stop, by each change of the engine's client and by a refused event.
  auto waker = std::make_shared<base::Waker>(ex);
  auto changes = engine->client_changes.subscribe();
  stop.attach(waker);
  changes.attach(waker);
  std::weak_ptr<SftpClient> watched;
  // Dropping it stops the pings of the watched client (and cancels one that waits), so
  // that a disconnect lets the connection go at once.
  std::optional<base::CancelSender> pinging;
  for (;;) {
    // Reset before the signals are read, so that a change which arrives after the reading still
    // wakes the wait below.
    waker->reset();
    // A stop sender that is gone can stop nothing any more: the probe ends with it.
    if (stop.borrow_and_update() || stop.changed() || *refused) break;
    (void)changes.borrow_and_update();
    auto client = co_await current_client(*engine);
    // Compares the objects, so a reconnect that replaced the client counts as a change, while a
    // wake with the same client leaves its pings running.
    if (!client || watched.lock() != *client) {
      pinging.reset();
      watched.reset();
      const std::shared_ptr<SshSession> session = client ? (*client)->connection() : nullptr;
      if (client) watched = *client;
      // Without a session of its own the client is a terminal's stream: its terminal keeps
      // it alive.
      if (session) {
        auto [sender, receiver] = base::make_cancel_signal();
        pinging.emplace(std::move(sender));
        asio::co_spawn(ex, keep_client_alive(events, *client, session, std::move(receiver), timings, refused, waker),
                       asio::detached);
      }
    }
    // Not held across the wait: the engine alone keeps its client.
    client.reset();
    // current_client may have suspended since the change was marked as seen. A newer change is
    // caught here and handled in another round without waiting.
    if (!changes.changed()) co_await waker->wait(std::nullopt);
  }
  stop.detach(waker);
  changes.detach(waker);
}

// The connection is held by reference for the whole run and used again for each reconnect, so the
// caller must keep it alive until the coroutine ends.
asio::awaitable<Result<void>> run_sftp_worker(const SftpConnectRequest& connection,
                                              base::Receiver<SftpRequest> requests, SftpEvents events,
                                              WorkerOptions options) {
  auto s = std::make_shared<WorkerShared>(events);
  s->handler = new_client_handler(
      [events](const ConnectionPrompt& prompt, std::uint64_t id) {
        return emit(events, ConnectionPromptEvent{prompt, id});
      },
      s->shutdown.subscribe());
  // One slot is enough: busy admits a single batch at a time, so the slot is free whenever the
  // dispatcher sends.
  auto [batch_tx, batch_rx] = base::make_channel<SftpRequest>(1);
  auto ex = co_await asio::this_coro::executor;
  // Both end on their own: the dispatcher before the loop sees the shutdown it
  // sets, the probe as it is woken by it.
  asio::co_spawn(ex, dispatch_request(s, std::move(requests), std::move(batch_tx)), asio::detached);
  asio::co_spawn(ex, run_sftp_latency_probe(events, s->engine, s->shutdown.subscribe(), options.probe), asio::detached);

  {
    // The engine holds the client: a copy kept in this frame would hold the
    // connection open after a disconnect or a drop, until the worker ends.
    auto first = co_await connect(*s, connection, options.limits);
    // A failed first connect does not end the worker unless events are closed. serve_batch tries
    // again when the next batch arrives.
    if (!first) {
      if (first.error().get<EventsClosed>()) co_return std::unexpected(first.error());
      if (!emit(events, ConnectionNotice{ConnectionNotice::Kind::ConnectFailed, first.error()}))
        co_return std::unexpected(Error(EventsClosed{}));
    }
  }

  auto shutdown = s->shutdown.subscribe();
  // Lives across the turns of the loop, so that a Resume or Discard finds the batch of an earlier
  // request.
  KeptBatch kept;
  for (;;) {
    if (shutdown.borrow()) break;
    auto client = co_await current_client(*s->engine);
    std::weak_ptr<SftpClient> weak;
    std::optional<base::WatchReceiver<bool>> closed;
    if (client) {
      weak = *client;
      closed = (*client)->closed();
    }
    // Only the weak pointer and the closed signal stay for the wait, which can last as long as the
    // connection is idle.
    client.reset();
    auto waker = std::make_shared<base::Waker>(ex);
    batch_rx.attach(waker);
    shutdown.attach(waker);
    if (closed) closed->attach(waker);
    std::optional<SftpRequest> batch;
    bool lost = false, stop = false;
    for (;;) {
      waker->reset();
      // A waiting batch is looked at first, so it is served even if the connection was just lost;
      // the reconnects of the batch deal with that.
      if (auto r = batch_rx.try_recv()) {
        batch = std::move(*r);
        break;
      } else if (r.error() == base::RecvError::Closed || shutdown.changed()) {
        stop = true;
        break;
      }
      // The current value is read as well as the change, since the client may have closed before
      // this turn subscribed.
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
      // A client that no longer exists needs no release. The next turn then reads the engine
      // afresh and waits without a closed signal if there is no client.
      if (auto c = weak.lock()) co_await release_client(*s->engine, c);
      continue;
    }
    auto served = co_await serve_batch(*s, connection, *batch, options, kept);
    if (served.events_closed) co_return std::unexpected(Error(EventsClosed{}));
  }

  {
    // Ending this frame would not close the connection by itself, because detached file tasks and
    // the probe may still share the engine.
    auto guard = co_await s->engine->lock.write();
    s->engine->set_client(std::nullopt);
  }
  co_return Result<void>{};
}

}  // namespace korvane::ssh::sftp
