/*
 * Runs one SSH terminal from connecting to the goodbye. run_ssh_terminal_session connects, opens
 * the shell and lets SessionLoop serve it until the shell ends, the connection is lost or the
 * terminal closes. dispatch_commands runs beside it from the start, answering prompts directly and
 * passing other commands on through a channel. SessionLoop works in passes, then sleeps in wait
 * until a socket, a command or a deadline wakes it. The shell, requests, OS probe and latency
 * measurement share one libssh session. A failure before Connected is returned as text; after it,
 * Exited or Lost goes out as an event.
 */
#include "ssh/transport.h"

#include <libssh/libssh.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>

#include "hosts/model/codes.h"
#include "i18n/lookup.h"
#include "ssh/connection/client_config.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/ending.h"
#include "ssh/describe.h"
#include "ssh/exec/os_detect.h"
#include "ssh/requests.h"

namespace korvane::ssh {
namespace {

namespace cmd = terminal::command;
namespace ev = terminal::event;
using terminal::TransportCommand;
using terminal::TransportEvent;

constexpr const char* kCloseReason = "Korvane closed the terminal";
// A pass of 1 MiB is 16 full chunks of this size.
constexpr std::size_t kOutputChunk = 64 * 1024;
// Read per pass at most, so that commands and requests get their turn under a flood.
constexpr std::size_t kOutputPerPass = 1024 * 1024;

std::string tr(std::string_view key) {
  // A key without a translation is returned as it is, so there is still something to show.
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return std::string(hit ? hit->text : key);
}

// Moves the terminal's commands into the session: answers to the connection's questions
// go to the waiting question at once (the session may still be connecting), Close also
// raises the close flag so that a waiting connection step gives up.
asio::awaitable<void> dispatch_commands(terminal::CommandReceiver commands, std::shared_ptr<Prompter> prompter,
                                        std::shared_ptr<base::CancelSender> close,
                                        base::Sender<TransportCommand> session) {
  // A Close is both flagged and passed on: the flag frees a connection step that is still waiting,
  // the command ends a running SessionLoop. When the terminal drops its end, the lines after the
  // loop raise the flag too, and the session sender goes with this coroutine, which SessionLoop
  // sees as Closed.
  for (;;) {
    auto command = co_await commands.async_recv();
    if (!command) break;
    if (auto* answer = std::get_if<cmd::PromptAnswer>(&*command)) {
      complete_pending_reply(*prompter, answer->id, std::move(answer->answer));
      continue;
    }
    if (std::holds_alternative<cmd::Close>(*command)) {
      close->set(true);
      clear_pending_replies(*prompter);
    }
    if (!session.send(std::move(*command))) break;
  }
  close->set(true);
  clear_pending_replies(*prompter);
}

// Why the connection broke, from libssh's last error.
Error lost_error(ssh_session s) {
  // The first phrase that matches decides. A reset becomes ECONNRESET so that
  // describe_lost_connection can name it; a text with neither phrase is kept under Disconnected.
  const std::string text = ssh_get_error(s) ? ssh_get_error(s) : "";
  if (text.find("reset by peer") != std::string::npos) return Error(IoError{ECONNRESET, text});
  if (text.find("timed out") != std::string::npos) return Error(IoError{ETIMEDOUT, text});
  return Error(LibraryError{LibraryError::Kind::Disconnected, text});
}

bool on_host_itself(const Error& e) { return e.find<RouteError>() == nullptr; }

// A server that turns down the PTY or the shell closes the channel, and the session
// then ends as the shell would: no error of its own.
bool refused(const Error& e) {
  const auto* c = e.get<ChannelError>();
  return c && c->kind == ChannelError::Kind::Refused;
}

// A step of opening the shell that failed: the library's failure under the step's
// kind; a time limit or a cancel stays what it is.
Error step_error(Error e, SessionError kind) {
  // With PtyRefused, a ChannelError over a library failure becomes PtyRefused over that same
  // failure, and a ChannelError without a cause becomes PtyRefused alone.
  if (!e.get<ChannelError>()) return e;
  if (const Error* library = e.cause()) return Error(kind, *library);
  return Error(kind);
}

TransportEvent exited_event(const std::optional<CommandOutcome>& outcome) {
  ev::Exited exited{};
  if (outcome) {
    if (const auto* status = std::get_if<ExitStatus>(&*outcome)) exited.code = status->code;
    if (const auto* signal = std::get_if<ExitSignal>(&*outcome)) exited.signal = exit_signal_label(signal->name);
  }
  return exited;
}

// Shared by the loop and a detached measurement, so it can outlive the loop. The outer optional
// says that a measurement has finished; the inner one is empty if it brought no time.
struct LatencyProbe {
  bool running = false;
  std::optional<std::optional<Duration>> result;
};

// One probe command: open, start within its limit, then read all of its output.
struct ProbeStep {
  Channel channel;
  std::string command;
  Clock::time_point deadline;
  enum class State { Opening, Starting, Reading } state = State::Opening;
  ProbeStep(Channel ch, std::string c, Clock::time_point d)
      : channel(std::move(ch)), command(std::move(c)), deadline(d) {}
};

enum class Ending { Ended, Lost, Closed };

// Keeps references to the inputs, the task, the shell and the command receiver, so all of these
// must outlive it.
class SessionLoop {
 public:
  SessionLoop(SessionInputs& in, ConnectionTask& task, std::shared_ptr<SshSession> session, Channel& shell,
              base::Receiver<TransportCommand>& commands, std::string host_key)
      : in_(in), task_(task), session_(std::move(session)), shell_(shell), commands_(commands) {
    // Requests get this context on each step. Its pumps pointer leads to a member of this object,
    // so the loop must stay at one address.
    context_.executor = task.executor();
    context_.session = session_;
    context_.host_key = std::move(host_key);
    context_.limit = in.timings.request;
    context_.pumps = &pumps_;
  }

  asio::awaitable<Ending> run() {
    auto ex = co_await asio::this_coro::executor;
    // Our own descriptor for the socket, so that our waits and the pumps' never cancel each other.
    asio::posix::stream_descriptor socket(ex, ::dup(ssh_get_fd(session_->raw())));
    // A shell-only plan gets no channels beside the shell, so the probe is left out just as
    // requests are refused.
    if (!in_.plan.shell_only) start_probe();
    // Due at once, so the first latency is measured in the first pass and not a whole period
    // later.
    next_tick_ = Clock::now();
    // Commands come first, so input that has arrived is written in the same pass. Output comes
    // next and limits itself, then the side jobs get their turn. Each step keeps unfinished work
    // in members and resumes it in the next pass.
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (auto end = handle_commands()) co_return *end;
      if (auto end = write_input()) co_return *end;
      if (auto end = deliver_output()) co_return *end;
      run_requests(now);
      run_probe(now);
      run_latency(now);
      if (ending_) co_return *ending_;
      co_await wait(socket);
    }
  }

  const std::optional<Error>& lost() const { return lost_; }

 private:
  std::optional<Ending> lose(Error e) {
    lost_ = std::move(e);
    return Ending::Lost;
  }

  std::optional<Ending> handle_commands() {
    for (;;) {
      auto next = commands_.try_recv();
      if (!next) {
        if (next.error() == base::RecvError::Closed) return Ending::Closed;
        return std::nullopt;
      }
      TransportCommand& c = *next;
      if (auto* input = std::get_if<cmd::Input>(&c)) {
        // Only gathered here; write_input sends it after the waiting commands have been taken.
        to_shell_ += input->bytes;
      } else if (auto* raw = std::get_if<cmd::RawInput>(&c)) {
        to_shell_ += raw->bytes;
      } else if (auto* resize = std::get_if<cmd::Resize>(&c)) {
        // A window change that cannot be sent is treated as a lost connection and ends the loop.
        const PtySize p = pty_size(resize->size);
        if (!shell_.try_change_window(p.columns, p.rows))
          return lose(Error(SessionError::ResizeFailed, lost_error(session_->raw())));
      } else if (auto* exec = std::get_if<cmd::Exec>(&c)) {
        if (in_.plan.shell_only) {
          refuse(exec->reply, SessionError::ShellOnly);
        } else {
          queue_.push_back(make_exec_request(std::move(*exec)));
        }
      } else if (auto* sftp = std::get_if<cmd::OpenSftp>(&c)) {
        if (in_.plan.shell_only) {
          refuse(sftp->reply, SessionError::ShellOnlySftp);
        } else {
          queue_.push_back(make_sftp_request(std::move(*sftp)));
        }
      } else if (auto* bg = std::get_if<cmd::BackgroundExec>(&c)) {
        if (in_.plan.shell_only) {
          refuse(bg->reply, SessionError::ShellOnly);
        } else {
          queue_.push_back(make_background_request(std::move(*bg), &background_));
        }
      } else if (std::holds_alternative<cmd::Close>(c)) {
        return Ending::Closed;
      }
      // Prompt answers never get here, and SSH has no break to send.
    }
  }

  template <class T>
  static void refuse(terminal::ReplySender<T>& reply, SessionError kind) {
    T value = std::unexpected(describe_channel_error(kind));
    reply.try_send(value);
  }

  std::optional<Ending> write_input() {
    while (!to_shell_.empty()) {
      // Part of the input may be taken: if 60 of 100 bytes go out, the other 40 are offered again
      // until the result is 0, and then wait for the next pass.
      auto written = shell_.try_write(to_shell_);
      if (!written) return lose(Error(SessionError::WriteFailed, lost_error(session_->raw())));
      if (*written == 0) break;  // the server's window is full; its adjustment wakes us
      to_shell_.erase(0, *written);
    }
    return std::nullopt;
  }

  // Reads the shell only while the parser keeps up: an output event that the bounded
  // event channel refuses stays here, and the shell is not read until it has gone.
  std::optional<Ending> deliver_output() {
    std::size_t this_pass = 0;
    for (;;) {
      // A chunk refused earlier goes out before anything new is read, which keeps the output in
      // order.
      if (pending_) {
        TransportEvent e = ev::Output{std::move(*pending_)};
        auto sent = in_.events.try_send(e);
        if (!sent) {
          if (sent.error() == base::SendError::Closed) return Ending::Closed;
          // This relies on try_send leaving a refused event intact: the bytes are taken back from
          // it and offered again in the next pass.
          pending_ = std::move(std::get<ev::Output>(e).bytes);
          output_blocked_ = true;
          return std::nullopt;
        }
        pending_.reset();
      }
      output_blocked_ = false;
      // Checked after the last chunk has been sent. more_output_ makes wait return at once,
      // because the unread rest may already sit in libssh's buffers, where the socket would not
      // signal it.
      if (this_pass >= kOutputPerPass) {
        more_output_ = true;
        return std::nullopt;
      }
      more_output_ = false;
      std::string chunk(kOutputChunk, '\0');
      // Both streams go to the screen, as a local terminal shows them.
      auto got = shell_.try_read(chunk);
      if (got && *got && (*got)->size > 0) {
        chunk.resize((*got)->size);
        this_pass += chunk.size();
        pending_ = std::move(chunk);
        continue;
      }
      // A read error after an exit report or a close by the server is the normal end of the shell;
      // without either, the connection is lost.
      if (!got) {
        if (shell_.exit() || shell_.peer_closed()) return Ending::Ended;
        return lose(lost_error(session_->raw()));
      }
      // Reached only when a read brought nothing, so the server's close does not cut off output
      // that was still buffered.
      if (shell_.peer_closed()) return Ending::Ended;
      if (!ssh_is_connected(session_->raw())) {
        if (shell_.exit()) return Ending::Ended;
        return lose(lost_error(session_->raw()));
      }
      return std::nullopt;
    }
  }

  void run_requests(Clock::time_point now) {
    for (;;) {
      // Requests run one at a time in order of arrival, and one that finishes makes room for the
      // next in the same pass. The limit reaches a request only through the context given to step,
      // so time spent in queue_ does not count.
      if (!active_) {
        if (queue_.empty()) break;
        active_ = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!active_->step(context_, now)) break;
      active_.reset();
    }
    // Stepped after the requests, because one that has just finished may have added a run or a
    // pump that can begin at once.
    std::erase_if(background_, [](const std::unique_ptr<BackgroundRun>& run) { return run->step(); });
    std::erase_if(pumps_, [](const std::unique_ptr<SftpPump>& pump) { return pump->step(); });
  }

  void start_probe() {
    // os_ carries what earlier commands printed and so decides the next command; an empty command
    // means there is nothing to ask.
    const std::string_view command = os_probe_command(os_);
    if (command.empty()) return;
    auto channel = Channel::create(session_);
    if (!channel) return;
    probe_ = std::make_unique<ProbeStep>(std::move(*channel), std::string(command), Clock::now() + in_.timings.request);
  }

  void run_probe(Clock::time_point now) {
    if (!probe_) return;
    Channel& ch = probe_->channel;
    using S = ProbeStep::State;
    // One pass can go from opening through starting to reading. A failure on the way drops the
    // probe quietly, as the terminal works without it.
    if (probe_->state == S::Opening) {
      auto opened = ch.try_open();
      if (!opened) return probe_.reset();
      if (*opened) probe_->state = S::Starting;
    }
    if (probe_->state == S::Starting) {
      auto started = ch.try_exec(probe_->command);
      if (!started) return probe_.reset();
      if (*started) probe_->state = S::Reading;
    }
    if (probe_->state != S::Reading) {
      if (now >= probe_->deadline) probe_.reset();
      return;
    }
    char buffer[8192];
    Result<std::optional<ChannelRead>> got;
    // Error output is read too, though not kept, so that it does not use up the window.
    while ((got = ch.try_read(buffer)) && *got && (*got)->size > 0)
      if ((*got)->stream == ChannelStream::Output) append_capped(os_, {buffer, (*got)->size});
    // No data on a channel that is still open means more may come. An error, end of file or a
    // close means the output is as complete as it will get.
    if (got && !*got && !ch.peer_eof() && !ch.peer_closed()) return;
    // Dropped before start_probe can put a new probe in its place. ch refers into the old one and
    // must not be used from here on.
    probe_.reset();
    const OsDetection found = detect_remote_os(os_);
    if (found.kind == OsDetection::Kind::Next) return start_probe();
    if (found.kind == OsDetection::Kind::Found)
      if (auto kind = hosts::canonical_os_name(found.name)) {
        TransportEvent e = ev::OsDetected{static_cast<std::uint8_t>(*kind)};
        in_.events.try_send(e);
      }
  }

  void run_latency(Clock::time_point now) {
    // The next measurement is timed from the delivery of this one, so two never overlap and a slow
    // answer pushes the following one back.
    if (latency_->result) {
      TransportEvent e = ev::Latency{terminal::LatencyResult{*latency_->result}};
      in_.events.try_send(e);
      latency_->result.reset();
      latency_->running = false;
      next_tick_ = now + in_.timings.latency_period;
    }
    if (latency_->running || now < next_tick_) return;
    latency_->running = true;
    // Runs detached and may finish after the loop is gone, so it captures shared pointers and not
    // this. Its own task turns down prompts and has a cancel signal that nobody raises.
    asio::co_spawn(
        task_.executor(),
        [probe = latency_, session = session_, ex = task_.executor()]() -> asio::awaitable<void> {
          auto [keep, never] = base::make_cancel_signal();
          ConnectionTask task(ex, new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; },
                                                     std::move(never)));
          auto measured = co_await measure_latency(task, *session);
          probe->result = measured;
        },
        asio::detached);
  }

  asio::awaitable<void> wait(asio::posix::stream_descriptor& socket) {
    // New for each wait and kept alive by the handlers: those cancelled below still run later, and
    // then wake this old waker instead of disturbing the next wait.
    auto waker = std::make_shared<base::Waker>(socket.get_executor());
    // Attached before commands_.ready() is checked below, so a command that arrives in between is
    // not slept through.
    commands_.attach(waker);
    auto wake = [waker](std::error_code) { waker->wake(); };
    socket.async_wait(asio::posix::stream_descriptor::wait_read, wake);
    // Writability is awaited only while output is pending; a socket with room is ready at once and
    // would make the loop spin.
    if ((ssh_get_poll_flags(session_->raw()) & SSH_WRITE_PENDING) != 0)
      socket.async_wait(asio::posix::stream_descriptor::wait_write, wake);
    for (auto& pump : pumps_) {
      pump->local().async_wait(asio::posix::stream_descriptor::wait_read, wake);
      if (pump->wants_local_write()) pump->local().async_wait(asio::posix::stream_descriptor::wait_write, wake);
    }
    // Work already at hand needs no event from outside. Unread output counts only while the event
    // channel takes events; otherwise the loop would circle without getting anywhere.
    if (commands_.ready() || (more_output_ && !output_blocked_) || latency_->result) waker->wake();
    std::optional<Clock::time_point> deadline;
    // The nearest deadline wins: a tick in 3 s and a look back in 2 ms give a wait of 2 ms.
    auto earliest = [&](Clock::time_point t) { deadline = deadline ? std::min(*deadline, t) : t; };
    if (!latency_->running) earliest(next_tick_);
    // A finished measurement does not itself wake this wait, so its result is looked for every 50
    // ms.
    if (latency_->running) earliest(Clock::now() + std::chrono::milliseconds(50));
    if (active_ && active_->deadline()) earliest(*active_->deadline());
    if (probe_) earliest(probe_->deadline);
    // The event channel does not say when it has room again; look back soon.
    if (output_blocked_) earliest(Clock::now() + std::chrono::milliseconds(2));
    co_await waker->wait(deadline);
    commands_.detach(waker);
    // Ends the waits that did not fire; the next pass sets up new ones, and the old would
    // otherwise pile up.
    std::error_code ignored;
    socket.cancel(ignored);
    for (auto& pump : pumps_) pump->local().cancel(ignored);
  }

  SessionInputs& in_;
  ConnectionTask& task_;
  std::shared_ptr<SshSession> session_;
  Channel& shell_;
  base::Receiver<TransportCommand>& commands_;
  RequestContext context_;
  std::vector<std::unique_ptr<SftpPump>> pumps_;
  std::deque<std::unique_ptr<Request>> queue_;
  std::unique_ptr<Request> active_;
  std::vector<std::unique_ptr<BackgroundRun>> background_;
  std::unique_ptr<ProbeStep> probe_;
  OsDetector os_;
  std::shared_ptr<LatencyProbe> latency_ = std::make_shared<LatencyProbe>();
  Clock::time_point next_tick_;
  std::string to_shell_;
  // Output read from the shell that the event channel has not taken yet, at most one chunk.
  std::optional<std::string> pending_;
  bool output_blocked_ = false;
  bool more_output_ = false;
  std::optional<Ending> ending_;
  std::optional<Error> lost_;
};

// Opens the shell channel with its PTY. A refusal by the server is not an error here:
// the server then closes the channel and the session ends as the shell would.
asio::awaitable<Result<Channel>> open_shell(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                            const terminal::TerminalSize& size) {
  auto opened = co_await Channel::open_session(task, session);
  if (!opened) co_return std::unexpected(step_error(opened.error(), SessionError::SessionFailed));
  Channel shell = std::move(*opened);
  // The PTY has to be requested before the shell that is to run on it. After a refused PTY the
  // shell is still requested, but other failures stop here.
  const PtySize p = pty_size(size);
  if (auto pty = co_await shell.request_pty(task, "xterm-256color", p.columns, p.rows); !pty && !refused(pty.error()))
    co_return std::unexpected(step_error(pty.error(), SessionError::PtyRefused));
  if (auto started = co_await shell.shell(task); !started && !refused(started.error()))
    co_return std::unexpected(step_error(started.error(), SessionError::ShellRefused));
  co_return shell;
}

// The polite end: end of file and close on the shell, then the disconnect, within the
// close limit in all; the connection's own close flag is up by now, so a fresh task.
asio::awaitable<void> end_politely(const asio::any_io_executor& ex, std::shared_ptr<SshSession> session,
                                   std::optional<Channel>& shell, Duration limit) {
  auto [keep, never] = base::make_cancel_signal();
  ConnectionTask task(ex, new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; },
                                             std::move(never)));
  shell.reset();  // queues its end of file and close, which the session's end delivers
  EndingLimits limits;
  // A limit of 4 s gives each of the two steps 2 s.
  limits.ping = limit / 2;
  limits.disconnect = limit / 2;
  co_await end_session(task, std::move(session), kCloseReason, limits);
}

}  // namespace

PtySize pty_size(const terminal::TerminalSize& size) {
  // Larger sizes are clamped: 5,000,000,000 columns become 4,294,967,295, where a bare cast would
  // wrap to 705,032,704.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return {static_cast<std::uint32_t>(std::min(size.columns, kMax)), static_cast<std::uint32_t>(std::min(size.rows, kMax))};
}

// Returns a text if the terminal never got as far as the session loop, and nothing once the loop
// has run, however it ended.
asio::awaitable<std::optional<std::string>> run_ssh_terminal_session(SessionInputs in) {
  auto ex = co_await asio::this_coro::executor;
  auto [close_tx, close_rx] = base::make_cancel_signal();
  auto close = std::make_shared<base::CancelSender>(std::move(close_tx));
  terminal::EventSender sink_events = in.events;
  auto prompter = new_client_handler(
      [sink_events](const ConnectionPrompt& prompt, std::uint64_t id) mutable {
        TransportEvent e = ev::Prompt{id, prompt};
        return sink_events.try_send(e).has_value();
      },
      std::move(close_rx));
  // Commands that arrive while connecting wait in this channel for the loop's first pass. The
  // receiver lives in this coroutine, and the loop only refers to it.
  auto [session_tx, session_rx] = base::make_channel<TransportCommand>(base::kUnbounded);
  asio::co_spawn(ex, dispatch_commands(std::move(in.commands), prompter, close, std::move(session_tx)),
                 asio::detached);

  ConnectionTask task(ex, prompter, in.timings.steps);
  auto connected = co_await task.run_time_limited(in.timings.connect, connect_ssh(task, in.request, in.plan));
  if (!connected) {
    // With a jump host or proxy in the error, allowing old algorithms for this host would not
    // help, so the event is not sent.
    if (on_host_itself(connected.error()) && needs_legacy_algorithms(connected.error())) {
      TransportEvent e = ev::LegacyAlgorithmsNeeded{};
      in.events.try_send(e);
    }
    co_return describe_connection_failure(connected.error());
  }
  std::shared_ptr<SshSession> session = std::move(connected->session);

  auto opened = co_await open_shell(task, session, in.size);
  if (!opened) co_return describe_connection_failure(opened.error());
  // Optional, so that end_politely can destroy the channel while the session is still there.
  std::optional<Channel> shell(std::move(*opened));
  // A failed send means that nobody reads the events any more, so the loop is not started.
  if (!co_await in.events.async_send(ev::Connected{})) co_return tr("ssh.terminal.tab_closed");

  auto loop = std::make_unique<SessionLoop>(in, task, session, *shell, session_rx, connected->fingerprint);
  const Ending ending = co_await loop->run();
  // Copied out, because the error belongs to the loop destroyed on the next line.
  const std::optional<Error> lost = loop->lost();
  loop.reset();  // its channels go before the session ends, which frees every channel
  switch (ending) {
    case Ending::Ended: {
      // The exit report is read before end_politely drops the shell, and the event goes out first
      // so that the terminal does not wait for the goodbye.
      TransportEvent e = exited_event(shell->exit());
      in.events.try_send(e);
      co_await end_politely(ex, session, shell, in.timings.close);
      break;
    }
    case Ending::Lost: {
      // No polite end here, as the connection that would carry it is gone.
      TransportEvent e = ev::Lost{describe_lost_connection(lost ? &*lost : nullptr)};
      in.events.try_send(e);
      break;
    }
    case Ending::Closed: co_await end_politely(ex, session, shell, in.timings.close); break;
  }
  co_return std::nullopt;
}

}  // namespace korvane::ssh
