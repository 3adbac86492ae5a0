/*
 * Turns a connect request into a running SFTP client and makes it the engine's current one.
 * start_sftp_session drives the whole path: it announces the attempt, races the connect against a
 * stop, resolves the home folder, installs the client and reports success. connect_from picks
 * between two routes, a fresh SSH login made from a plan or a channel handed over by a source.
 * Both end in start_sftp_protocol under the same start limit, whose clock begins after the login
 * or the channel opening.
 */
#include "ssh/sftp/start.h"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "base/try.h"
#include "ssh/connection/connect.h"
#include "ssh/sftp/byte_stream.h"
#include "ssh/sftp/channel_stream.h"
#include "ssh/sftp/race.h"

namespace korvane::ssh::sftp {
namespace {

Error start_timeout() {
  SftpError e;
  e.kind = SftpError::Kind::StartTimeout;
  return e;
}

// Ready once its moment has passed.
class Deadline final : public base::WaitSource {
 public:
  Deadline(const asio::any_io_executor& ex, std::chrono::steady_clock::duration limit)
      : at_(std::chrono::steady_clock::now() + limit), timer_(std::make_shared<asio::steady_timer>(ex, at_)) {}
  // Cancelling completes a pending wait with an error code. The handler in attach ignores that
  // code, so the waker is woken then too, and ready() tells whether the time has really come.
  ~Deadline() override { timer_->cancel(); }
  bool ready() override { return std::chrono::steady_clock::now() >= at_; }
  void attach(const std::shared_ptr<base::Waker>& w) override {
    // The handler holds its own reference to the timer and the waker, so both live until it has
    // run, even if the Deadline is gone by then.
    timer_->async_wait([w, t = timer_](std::error_code) { w->wake(); });
  }
  void detach(const std::shared_ptr<base::Waker>&) override {}

 private:
  std::chrono::steady_clock::time_point at_;
  std::shared_ptr<asio::steady_timer> timer_;
};

asio::awaitable<Result<SharedClient>> protocol_on(SftpChannel channel, std::shared_ptr<SshSession> connection,
                                                  SessionSettings settings) {
  auto ex = co_await asio::this_coro::executor;
  // The carrier moves into the stream together with the descriptor it belongs to, so both last as
  // long as the stream does.
  auto stream = std::make_unique<SocketStream>(ex, channel.fd, channel.fd, std::move(channel.carrier));
  auto session = SftpSession::start(ex, std::move(stream), settings);
  co_return co_await start_sftp_protocol(std::move(session), std::move(connection), std::move(channel.host_key));
}

asio::awaitable<Result<SharedClient>> channel_and_protocol(std::shared_ptr<ConnectionTask> task,
                                                           ConnectedSession connected, SessionSettings settings) {
  // Opening the SFTP stream happens inside this coroutine, so on this route its time counts
  // against the start limit as well.
  KORVANE_CO_TRY(stream, co_await open_sftp_stream(*task, connected.session));
  auto session = SftpSession::start(task->executor(), std::move(stream), settings);
  co_return co_await start_sftp_protocol(std::move(session), std::move(connected.session),
                                         std::move(connected.fingerprint));
}

// Runs `op` under the start limit; StartTimeout when the limit runs out first.
asio::awaitable<Result<SharedClient>> within_start_limit(asio::awaitable<Result<SharedClient>> op,
                                                         std::chrono::steady_clock::duration limit) {
  // The deadline lives in this coroutine's frame and so outlasts the race that refers to it. Its
  // clock starts here, when the wrapped operation has not yet run.
  Deadline deadline(co_await asio::this_coro::executor, limit);
  auto r = co_await race_stop(std::move(op), deadline, [&] { return deadline.ready(); });
  if (!r) co_return std::unexpected(start_timeout());
  co_return std::move(*r);
}

// Request and handler are taken by value, so the coroutine frame owns them while the connect is
// suspended.
asio::awaitable<Result<SharedClient>> connect_from(SftpConnectRequest request, std::shared_ptr<Prompter> handler,
                                                   StartLimits limits) {
  if (auto* plan = std::get_if<PlanSource>(&request.source))
    co_return co_await connect_sftp_client(request.context, duplicate_connect_plan(plan->plan), std::move(handler),
                                           limits);
  co_return co_await start_sftp_on_channel(std::get<ChannelSource>(request.source).source, limits);
}

// A plan is duplicated through duplicate_connect_plan, while a channel source is copied as a
// shared pointer, so both requests then open channels from the same source object. The empty
// ChannelSource is a placeholder that one of the two branches replaces.
SftpConnectRequest copy_request(const SftpConnectRequest& r) {
  SftpConnectRequest out{r.context, r.endpoint, r.upload_resume_folder, r.download_resume_folder, ChannelSource{}};
  if (const auto* plan = std::get_if<PlanSource>(&r.source))
    out.source = PlanSource{duplicate_connect_plan(plan->plan)};
  else
    out.source = std::get<ChannelSource>(r.source);
  return out;
}

}  // namespace

std::string sftp_endpoint(const ConnectPlan& plan) {
  return plan.user + "@" + plan.address + ":" + std::to_string(plan.port);
}

asio::awaitable<Result<SharedClient>> connect_sftp_client(ConnectRequest context, ConnectPlan plan,
                                                          std::shared_ptr<Prompter> handler, StartLimits limits) {
  auto task = std::make_shared<ConnectionTask>(co_await asio::this_coro::executor, handler, limits.timings);
  // The login may wait on the user for as long as it takes; no limit runs here.
  KORVANE_CO_TRY(connected, co_await connect_ssh_with_secrets(*task, context, plan, context.secrets));
  co_return co_await within_start_limit(channel_and_protocol(task, std::move(connected), limits.session), limits.start);
}

asio::awaitable<Result<SharedClient>> start_sftp_on_channel(std::shared_ptr<SftpChannelSource> source,
                                                            StartLimits limits) {
  KORVANE_CO_TRY(channel, co_await source->open_channel());
  // The null connection marks a client that runs on somebody else's SSH session; its connection()
  // then returns null.
  co_return co_await within_start_limit(protocol_on(std::move(channel), nullptr, limits.session), limits.start);
}

asio::awaitable<Result<SharedClient>> start_sftp_session(const SftpConnectRequest& request,
                                                         std::shared_ptr<Prompter> handler, SftpEngine& engine,
                                                         base::CancelReceiver stop, StartLimits limits) {
  // Sent before the connect begins, so a refused event ends the start with nothing opened.
  KORVANE_CO_TRY_VOID(emit_sftp_event(engine.events, Connecting{}));
  auto started = co_await race_stop(connect_from(copy_request(request), std::move(handler), limits), stop,
                                    [&] { return stop.changed(); });
  // An empty race result means the stop came first. Otherwise it holds the connect's own result,
  // whose error is unwrapped next.
  if (!started) co_return std::unexpected(Error(Cancelled{}));
  KORVANE_CO_TRY(client, std::move(*started));
  // Resolved before the install, so a failure here leaves the engine's current client as it was.
  KORVANE_CO_TRY(home, co_await sftp_realpath(*client, "."));
  co_await install_client(engine, client);
  // Follows the install, so whoever reacts to Connected already finds the new client as the
  // current one.
  KORVANE_CO_TRY_VOID(emit_sftp_event(engine.events, Connected{std::move(home)}));
  co_return client;
}

}  // namespace korvane::ssh::sftp
