#include "ssh_terminal/transport.h"

#include <libssh/libssh.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <random>
#include <cerrno>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "hosts/model/codes.h"
#include "i18n/lookup.h"
#include "ssh/connection/client_config.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/ending.h"
#include "ssh/connection/keepalive.h"
#include "ssh_terminal/describe.h"
#include "ssh/exec/os_detect.h"
#include "ssh_terminal/requests.h"

namespace korvane::ssh_terminal {
namespace {

namespace cmd = terminal::command;
namespace ev = terminal::event;
using terminal::TransportCommand;
using terminal::TransportEvent;

constexpr const char* kCloseReason = "Korvane closed the terminal";
constexpr std::size_t kOutputChunk = 64 * 1024;
// Each read offers this much room, and the channel keeps the server's window as wide
// as a read's room: the library's own window (about 1.25 MB) caps a flood such as a
// ZMODEM download at that much per round trip, and a short pause of ours stops the
// server. The parser still gets chunks of about kOutputChunk; pages of the room that
// no read reached stay untouched, and only a read after a pause, when the library
// holds much, reaches far.
constexpr std::size_t kReadRoom = 4 * 1024 * 1024 + kOutputChunk;
// Read per pass at most, so that commands and requests get their turn under a flood.
constexpr std::size_t kOutputPerPass = 1024 * 1024;

std::string tr(std::string_view key) {
  const auto hit = i18n::lookup(i18n::locale_name(i18n::current_locale_value()), key);
  return std::string(hit ? hit->text : key);
}

// Why the connection broke, from libssh's last error.
ssh::Error lost_error(ssh_session s) {
  const std::string text = ssh_get_error(s) ? ssh_get_error(s) : "";
  if (text.find("reset by peer") != std::string::npos) return ssh::Error(ssh::IoError{ECONNRESET, text});
  if (text.find("timed out") != std::string::npos) return ssh::Error(ssh::IoError{ETIMEDOUT, text});
  return ssh::Error(ssh::LibraryError{ssh::LibraryError::Kind::Disconnected, text});
}

bool on_host_itself(const ssh::Error& e) {
  return e.find<ssh::RouteError>() == nullptr;
}

// A server that turns down the PTY or the shell closes the channel, and the session
// then ends as the shell would: no error of its own.
bool refused(const ssh::Error& e) {
  const auto* c = e.get<ssh::ChannelError>();
  return c && c->kind == ssh::ChannelError::Kind::Refused;
}

// A step of opening the shell that failed: the library's failure under the step's
// kind; a time limit or a cancel stays what it is.
ssh::Error step_error(ssh::Error e, ssh::SessionError kind) {
  if (!e.get<ssh::ChannelError>()) return e;
  if (const ssh::Error* library = e.cause()) return ssh::Error(kind, *library);
  return ssh::Error(kind);
}

TransportEvent exited_event(const std::optional<ssh::CommandOutcome>& outcome) {
  ev::Exited exited{};
  if (outcome) {
    if (const auto* status = std::get_if<ssh::ExitStatus>(&*outcome)) exited.code = status->code;
    if (const auto* signal = std::get_if<ssh::ExitSignal>(&*outcome)) exited.signal = exit_signal_label(signal->name);
  }
  return exited;
}

// One probe command: open, start within its limit, then read all of its output.
struct ProbeStep {
  ssh::Channel channel;
  std::string command;
  Clock::time_point deadline;
  enum class State { Opening, Starting, Reading } state = State::Opening;
  ProbeStep(ssh::Channel ch, std::string c, Clock::time_point d)
      : channel(std::move(ch)), command(std::move(c)), deadline(d) {}
};

enum class Ending { Ended, Lost, Closed };

bool bytes_waiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
}

// The branches of the loop's wait, in their order. Each pass fires one ready branch,
// looking from a randomly chosen one onwards, so that a flood on one (the shell's
// output) starves none of the others.
enum Branch : std::size_t {
  kCommand,       // the next command
  kRequests,      // the active request, and the started background commands and SFTP channels
  kProbeTask,     // the OS probe's command being opened and started
  kProbeChannel,  // the OS probe's output
  kLatencyTick,   // time for the next latency probe
  kLatencyTask,   // the latency probe's answer
  kShell,         // the shell: input still to write, output to read and hand over
  kBranches
};

// The loop owns the connection's socket readiness: nothing polls. It waits on the socket
// (and the SFTP channels' local ends), the command queue, the latency probe's answer,
// room in the event channel, packets that another call on the session handled, and
// the earliest deadline. A branch that talks to the connection is due after each such
// wake-up until it has had its turn.
class SessionLoop {
 public:
  SessionLoop(SessionInputs& in, terminal::EventSender& events, ssh::ConnectionTask& task,
              std::shared_ptr<ssh::SshSession> session, ssh::Channel& shell, base::Receiver<TransportCommand>& commands,
              std::string host_key, PtySize requested)
      : in_(in),
        events_(events),
        task_(task),
        session_(std::move(session)),
        shell_(shell),
        commands_(commands),
        handled_(session_->handled_since()),
        keepalive_(in.timings.keepalive, Clock::now()),
        sent_size_(requested) {
    context_.executor = task.executor();
    context_.session = session_;
    context_.host_key = std::move(host_key);
    context_.limit = in.timings.request;
    context_.pumps = &pumps_;
    std::random_device seed;
    random_.seed(seed());
  }

  asio::awaitable<Ending> run() {
    auto ex = co_await asio::this_coro::executor;
    // Our own descriptor for the socket, so that our waits and the channels' never cancel each other.
    asio::posix::stream_descriptor socket(ex, ::dup(ssh_get_fd(session_->raw())));
    if (!in_.plan.shell_only) start_probe();
    next_tick_ = Clock::now();
    for (;;) {
      if (!active_ && !queue_.empty()) {
        active_ = std::move(queue_.front());
        queue_.pop_front();
        seen_[kRequests] = 0;  // its first step is due at once
      }
      const Clock::time_point now = Clock::now();
      const std::size_t first = std::uniform_int_distribution<std::size_t>(0, kBranches - 1)(random_);
      std::optional<std::size_t> chosen;
      for (std::size_t i = 0; i < kBranches && !chosen; ++i)
        if (ready((first + i) % kBranches, now)) chosen = (first + i) % kBranches;
      if (!chosen) {
        co_await wait(socket);
        continue;
      }
      if (auto end = fire(*chosen, Clock::now())) co_return *end;
      note_handled();
    }
  }

  const std::optional<ssh::Error>& lost() const { return lost_; }

 private:
  bool due(std::size_t b) const { return seen_[b] != io_epoch_; }
  void take_turn(std::size_t b) { seen_[b] = io_epoch_; }
  // Packets that a branch's calls handled may be for another branch.
  void note_handled() {
    if (!handled_.ready()) return;
    handled_ = session_->handled_since();
    ++io_epoch_;
  }

  static bool past(std::optional<Clock::time_point> t, Clock::time_point now) { return t && now >= *t; }

  bool ready(std::size_t b, Clock::time_point now) {
    switch (b) {
      case kCommand: return to_shell_.empty() && commands_.ready();
      case kRequests:
        return ((active_ || !background_.empty() || !pumps_.empty()) &&
                (due(b) || (active_ && active_->deadline() && now >= *active_->deadline()))) ||
               std::ranges::any_of(background_, [&](const auto& run) { return run->due(now); }) ||
               (active_ && active_->due(now)) ||
               std::ranges::any_of(waiting_background_, [&](const auto& r) { return r->due(now); });
      case kProbeTask:
        return probe_ && probe_->state != ProbeStep::State::Reading && (due(b) || now >= probe_->deadline);
      case kProbeChannel: return probe_ && probe_->state == ProbeStep::State::Reading && due(b);
      case kLatencyTick: return !latency_ && now >= next_tick_;
      case kLatencyTask: return latency_ && latency_->ready();
      case kShell:
        if (pending_) return events_.room_for(pending_->size());
        return due(b) || more_output_;
    }
    return false;
  }

  std::optional<Ending> fire(std::size_t b, Clock::time_point now) {
    switch (b) {
      case kCommand: return handle_command();
      case kRequests:
        take_turn(b);
        run_requests(now);
        return std::nullopt;
      case kProbeTask:
      case kProbeChannel:
        take_turn(kProbeTask);
        take_turn(kProbeChannel);
        run_probe(now);
        return std::nullopt;
      case kLatencyTick: start_latency(now); return std::nullopt;
      case kLatencyTask: return finish_latency(now);
      case kShell:
        take_turn(b);
        if (auto end = write_input()) return end;
        return deliver_output();
    }
    return std::nullopt;
  }

  std::optional<Ending> lose(ssh::Error e) {
    lost_ = std::move(e);
    return Ending::Lost;
  }

  std::optional<Ending> handle_command() {
    auto next = commands_.try_recv();
    if (!next) return next.error() == base::RecvError::Closed ? std::optional(Ending::Closed) : std::nullopt;
    TransportCommand& c = *next;
    if (auto* input = std::get_if<cmd::Input>(&c)) {
      to_shell_ = std::move(input->bytes);
      return write_input();
    }
    if (auto* raw = std::get_if<cmd::RawInput>(&c)) {
      to_shell_ = std::move(raw->bytes);
      return write_input();
    }
    if (auto* resize = std::get_if<cmd::Resize>(&c)) {
      // A window change carries only columns and rows: a new cell size alone, or a size the
      // PTY request already had, would tell the remote program nothing and make it redraw.
      const PtySize p = pty_size(resize->size);
      if (p == sent_size_) return std::nullopt;
      if (!shell_.try_change_window(p.columns, p.rows))
        return lose(ssh::Error(ssh::SessionError::ResizeFailed, lost_error(session_->raw())));
      sent_size_ = p;
    } else if (auto* exec = std::get_if<cmd::Exec>(&c)) {
      if (in_.plan.shell_only) {
        refuse(exec->reply, ssh::SessionError::ShellOnly);
      } else {
        queue_.push_back(make_exec_request(std::move(*exec)));
      }
    } else if (auto* sftp = std::get_if<cmd::OpenSftp>(&c)) {
      if (in_.plan.shell_only) {
        refuse(sftp->reply, ssh::SessionError::ShellOnlySftp);
      } else {
        queue_.push_back(make_sftp_request(std::move(*sftp)));
      }
    } else if (auto* bg = std::get_if<cmd::BackgroundExec>(&c)) {
      if (in_.plan.shell_only) {
        refuse(bg->reply, ssh::SessionError::ShellOnly);
      } else {
        waiting_background_.push_back(make_background_request(std::move(*bg), &background_));
        admit_background();
      }
    } else if (std::holds_alternative<cmd::Close>(c)) {
      return Ending::Closed;
    }
    // Prompt answers never get here, and SSH has no break to send.
    return std::nullopt;
  }

  template <class T>
  static void refuse(terminal::ReplySender<T>& reply, ssh::SessionError kind) {
    T value = std::unexpected(describe_channel_error(kind));
    reply.try_send(value);
  }
  // A run's refusal in English too: the assistant's model reads that one.
  static void refuse(terminal::ReplySender<terminal::BackgroundExecReply>& reply, ssh::SessionError kind) {
    std::string shown = describe_channel_error(kind);
    const i18n::ThreadLocaleOverride in_english(i18n::Locale::En);
    terminal::BackgroundExecReply value =
        std::unexpected(terminal::FailureTexts{describe_channel_error(kind), std::move(shown)});
    reply.try_send(value);
  }

  // Until the bytes are written the next command waits, so that input and sizes keep
  // their order and a shut window holds the typist back rather than our memory.
  std::optional<Ending> write_input() {
    while (!to_shell_.empty()) {
      auto written = shell_.try_write(to_shell_);
      if (!written) return lose(ssh::Error(ssh::SessionError::WriteFailed, lost_error(session_->raw())));
      if (*written == 0) break;  // the server's window is full; its adjustment wakes us
      to_shell_.erase(0, *written);
    }
    return std::nullopt;
  }

  // Fills the read room with what the shell has now, both streams as a local terminal
  // shows them, up to about kOutputChunk. A PTY gives the server a few KiB at a time,
  // so one chunk gathers many packets and the parser wakes once per chunk. It stops
  // when nothing more has come, so a keystroke's echo waits for nothing. `last` is the
  // read that ended it.
  std::size_t fill_chunk(ssh::Result<std::optional<ssh::ChannelRead>>& last) {
    if (!room_) room_ = std::make_unique_for_overwrite<char[]>(kReadRoom);
    char* into = room_.get();
    std::size_t filled = 0;
    // A packet the library has only partly taken in gives nothing yet; a few more looks
    // while its rest waits on the socket, and no more, as other channels' floods count too.
    int looks = 8;
    while (filled < kOutputChunk) {
      last = shell_.try_read({into + filled, kReadRoom - filled});
      if (last && *last && (*last)->size > 0) {
        filled += (*last)->size;
        continue;
      }
      if (!last || *last || filled == 0 || --looks == 0 || !bytes_waiting(ssh_get_fd(session_->raw()))) break;
    }
    return filled;
  }

  // Reads the shell only while the parser keeps up: an output event that the bounded
  // event channel refuses stays here, and the shell is not read until it has gone.
  std::optional<Ending> deliver_output() {
    std::size_t this_pass = 0;
    for (;;) {
      if (pending_) {
        TransportEvent e = ev::Output{std::move(*pending_)};
        auto sent = events_.try_send(e);
        if (!sent) {
          if (sent.error() == base::SendError::Closed) return Ending::Closed;
          pending_ = std::move(std::get<ev::Output>(e).bytes);
          return std::nullopt;
        }
        pending_.reset();
      }
      if (this_pass >= kOutputPerPass) {
        more_output_ = true;
        return std::nullopt;
      }
      more_output_ = false;
      ssh::Result<std::optional<ssh::ChannelRead>> got;
      if (const std::size_t filled = fill_chunk(got); filled > 0) {
        this_pass += filled;
        pending_ = std::string(room_.get(), filled);
        continue;
      }
      if (!got) {
        if (shell_.exit() || shell_.peer_closed()) return Ending::Ended;
        return lose(lost_error(session_->raw()));
      }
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
      if (!active_) {
        if (queue_.empty()) break;
        active_ = std::move(queue_.front());
        queue_.pop_front();
      }
      context_.running_background = background_.size();
      if (!active_->step(context_, now)) break;
      if (active_->parked()) {
        // It goes first again once one of ours gives its channel back.
        waiting_background_.push_front(std::move(active_));
        channels_full_ = true;
      }
      active_.reset();
    }
    const std::size_t running = background_.size();
    std::erase_if(background_, [&](const std::unique_ptr<BackgroundRun>& run) {
      if (!run->step(now)) return false;
      // A command that goes on after its stop is ended through its group, before anything else.
      if (auto stop = run->stop_command()) queue_.push_front(make_unanswered_request(std::move(*stop)));
      return true;
    });
    if (background_.size() < running) channels_full_ = false;
    std::erase_if(pumps_, [](const std::unique_ptr<SftpPump>& pump) { return pump->step(); });
    // A command waiting its turn is out of time all the same, or stopped, without a channel.
    std::erase_if(waiting_background_, [&](const std::unique_ptr<Request>& r) { return r->give_up(now); });
    admit_background();
  }

  // Background commands start a few at a time, in the order they came; one that met the
  // channel limit waits for one of ours to end.
  void admit_background() {
    while (!channels_full_ && !waiting_background_.empty() && background_in_flight() < kMaxBackgroundRuns) {
      waiting_background_.front()->unpark();
      queue_.push_back(std::move(waiting_background_.front()));
      waiting_background_.pop_front();
    }
  }

  std::size_t background_in_flight() const {
    const auto starting = std::ranges::count_if(queue_, [](const auto& r) { return r->background(); });
    return background_.size() + std::size_t(starting) + (active_ && active_->background() ? 1 : 0);
  }

  void start_probe() {
    const std::string_view command = ssh::os_probe_command(os_);
    if (command.empty()) return;
    auto channel = ssh::Channel::create(session_);
    if (!channel) return;
    probe_ = std::make_unique<ProbeStep>(std::move(*channel), std::string(command), Clock::now() + in_.timings.request);
    seen_[kProbeTask] = 0;
  }

  void run_probe(Clock::time_point now) {
    if (!probe_) return;
    ssh::Channel& ch = probe_->channel;
    using S = ProbeStep::State;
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
    ssh::Result<std::optional<ssh::ChannelRead>> got;
    while ((got = ch.try_read(buffer)) && *got && (*got)->size > 0)
      if ((*got)->stream == ssh::ChannelStream::Output) ssh::append_capped(os_, {buffer, (*got)->size});
    if (got && !*got && !ch.peer_eof() && !ch.peer_closed()) return;
    probe_.reset();
    const ssh::OsDetection found = ssh::detect_remote_os(os_);
    if (found.kind == ssh::OsDetection::Kind::Next) return start_probe();
    if (found.kind == ssh::OsDetection::Kind::Found)
      if (auto kind = hosts::canonical_os_name(found.name)) {
        TransportEvent e = ev::OsDetected{static_cast<std::uint8_t>(*kind)};
        events_.try_send(e);
      }
  }

  // A missed tick is not made up: the next one is due a full period after this one.
  // The pings are also the connection's keepalive, so they come at least once an interval.
  void start_latency(Clock::time_point now) {
    next_tick_ = now + std::min(in_.timings.latency_period, keepalive_.limits().interval);
    latency_ = std::make_shared<base::OneShot<std::optional<ssh::Duration>>>();
    asio::co_spawn(
        task_.executor(),
        [slot = latency_, session = session_, limit = in_.timings.latency_limit,
         ex = task_.executor()]() -> asio::awaitable<void> {
          auto [keep, never] = base::make_cancel_signal();
          ssh::ConnectionTask task(
              ex, ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; },
                                          std::move(never)));
          slot->send(co_await ssh::measure_latency(task, *session, limit));
        },
        asio::detached);
  }

  // A connection whose pings went unanswered for the keepalive's intervals is gone, even
  // when its socket still stands (a path that died without a word).
  std::optional<Ending> finish_latency(Clock::time_point now) {
    auto measured = latency_->take();
    latency_.reset();
    if (measured) {
      if (*measured) keepalive_.answered(now);
      TransportEvent e = ev::Latency{terminal::LatencyResult{*measured}};
      events_.try_send(e);
    }
    if (keepalive_.given_up(now)) return lose(ssh::keepalive_error());
    return std::nullopt;
  }

  // Sleeps until one of the branches may be ready. Every source is attached before
  // readiness is looked at again, so nothing that comes meanwhile is missed.
  asio::awaitable<void> wait(asio::posix::stream_descriptor& socket) {
    auto waker = std::make_shared<base::Waker>(socket.get_executor());
    auto io = std::make_shared<bool>(false);
    auto on_io = [waker, io](std::error_code ec) {
      if (!ec) *io = true;
      waker->wake();
    };
    std::vector<base::WaitSource*> sources{&handled_};
    if (to_shell_.empty()) sources.push_back(&commands_);
    if (latency_) sources.push_back(latency_.get());
    for (auto* source : sources) source->attach(waker);
    if (pending_) events_.attach(waker);
    socket.async_wait(asio::posix::stream_descriptor::wait_read, on_io);
    if ((ssh_get_poll_flags(session_->raw()) & SSH_WRITE_PENDING) != 0)
      socket.async_wait(asio::posix::stream_descriptor::wait_write, on_io);
    for (auto& pump : pumps_) {
      pump->local().async_wait(asio::posix::stream_descriptor::wait_read, on_io);
      if (pump->wants_local_write()) pump->local().async_wait(asio::posix::stream_descriptor::wait_write, on_io);
    }
    std::optional<Clock::time_point> deadline;
    auto earliest = [&](Clock::time_point t) { deadline = deadline ? std::min(*deadline, t) : t; };
    if (!latency_) earliest(next_tick_);
    if (active_ && active_->deadline()) earliest(*active_->deadline());
    if (active_ && active_->ends_by()) earliest(*active_->ends_by());
    for (auto& r : waiting_background_) {
      if (r->ends_by()) earliest(*r->ends_by());
      r->watch(waker);
    }
    if (active_) active_->watch(waker);
    if (probe_ && probe_->state != ProbeStep::State::Reading) earliest(probe_->deadline);
    for (auto& run : background_) {
      if (run->wake_at()) earliest(*run->wake_at());
      run->watch(waker);
    }
    bool woken = false;
    for (auto* source : sources) woken = woken || source->ready();
    // A stop or a requester's leaving just before the watch began.
    const Clock::time_point now = Clock::now();
    woken = woken || std::ranges::any_of(background_, [&](const auto& run) { return run->due(now); }) ||
            (active_ && active_->due(now)) ||
            std::ranges::any_of(waiting_background_, [&](const auto& r) { return r->due(now); });
    if (pending_ && events_.room_for(pending_->size())) woken = true;
    // The reactor reports new bytes, not bytes left behind: what is still unread counts
    // as a wake-up of its own.
    if (bytes_waiting(socket.native_handle())) woken = *io = true;
    if (!woken) co_await waker->wait(deadline);
    for (auto* source : sources) source->detach(waker);
    for (auto& run : background_) run->unwatch(waker);
    for (auto& r : waiting_background_) r->unwatch(waker);
    if (active_) active_->unwatch(waker);
    if (pending_) events_.detach(waker);
    std::error_code ignored;
    socket.cancel(ignored);
    for (auto& pump : pumps_) pump->local().cancel(ignored);
    if (*io) {
      // Take in what came, so that a branch that does not read the socket itself (a
      // shell after its end of file) still sees its exit report and close.
      session_->handle_incoming();
      ++io_epoch_;
    }
    note_handled();
  }

  SessionInputs& in_;
  terminal::EventSender& events_;
  ssh::ConnectionTask& task_;
  std::shared_ptr<ssh::SshSession> session_;
  ssh::Channel& shell_;
  base::Receiver<TransportCommand>& commands_;
  RequestContext context_;
  std::vector<std::unique_ptr<SftpPump>> pumps_;
  std::deque<std::unique_ptr<Request>> queue_;
  std::unique_ptr<Request> active_;
  std::vector<std::unique_ptr<BackgroundRun>> background_;
  // Background commands not started yet: past kMaxBackgroundRuns, or parked at the limit.
  std::deque<std::unique_ptr<Request>> waiting_background_;
  bool channels_full_ = false;
  std::unique_ptr<ProbeStep> probe_;
  ssh::OsDetector os_;
  std::shared_ptr<base::OneShot<std::optional<ssh::Duration>>> latency_;
  Clock::time_point next_tick_;
  std::string to_shell_;
  std::optional<std::string> pending_;
  std::unique_ptr<char[]> room_;  // kReadRoom bytes, made at the first read
  bool more_output_ = false;
  ssh::SshSession::HandledSince handled_;
  // Bumped by every wake-up of the socket and every packet handled: the branches that
  // talk to the connection look again.
  std::uint64_t io_epoch_ = 1;
  std::array<std::uint64_t, kBranches> seen_{};
  std::minstd_rand random_;
  ssh::Keepalive keepalive_;
  PtySize sent_size_;  // the columns and rows the remote side has: the PTY request's, then each change's
  std::optional<ssh::Error> lost_;
};

// Opens the shell channel with its PTY, of size `p`. A refusal by the server is not an error
// here: the server then closes the channel and the session ends as the shell would.
asio::awaitable<ssh::Result<ssh::Channel>> open_shell(ssh::ConnectionTask& task,
                                                      std::shared_ptr<ssh::SshSession> session, PtySize p) {
  auto opened = co_await ssh::Channel::open_session(task, session);
  if (!opened) co_return std::unexpected(step_error(opened.error(), ssh::SessionError::SessionFailed));
  ssh::Channel shell = std::move(*opened);
  if (auto pty = co_await shell.request_pty(task, "xterm-256color", p.columns, p.rows); !pty && !refused(pty.error()))
    co_return std::unexpected(step_error(pty.error(), ssh::SessionError::PtyRefused));
  if (auto started = co_await shell.shell(task); !started && !refused(started.error()))
    co_return std::unexpected(step_error(started.error(), ssh::SessionError::ShellRefused));
  co_return shell;
}

// The polite end: end of file and close on the shell, then the disconnect, within the
// close limit in all; the connection's own close flag is up by now, so a fresh task.
asio::awaitable<void> end_politely(const asio::any_io_executor& ex, std::shared_ptr<ssh::SshSession> session,
                                   std::optional<ssh::Channel>& shell, ssh::Duration limit) {
  auto [keep, never] = base::make_cancel_signal();
  ssh::ConnectionTask task(
      ex, ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; }, std::move(never)));
  shell.reset();  // queues its end of file and close, which the session's end delivers
  ssh::EndingLimits limits;
  limits.ping = limit / 2;
  limits.disconnect = limit / 2;
  co_await ssh::end_session(task, std::move(session), kCloseReason, limits);
}

// Why the connection ended, as soon as the connection says so, within `limit`;
// nothing when it is still up by then (the server then dropped only the shell).
asio::awaitable<std::optional<ssh::Error>> lost_report(const asio::any_io_executor& ex,
                                                       std::shared_ptr<ssh::SshSession> session,
                                                       std::optional<ssh::Error> seen, ssh::Duration limit) {
  if (!ssh_is_connected(session->raw())) co_return seen ? std::move(seen) : lost_error(session->raw());
  // A path that died answers nothing more: no end to wait for.
  if (seen && ssh::is_keepalive_error(*seen)) co_return seen;
  auto [keep, never] = base::make_cancel_signal();
  ssh::ConnectionTask task(
      ex, ssh::new_client_handler([](const ssh::ConnectionPrompt&, std::uint64_t) { return false; }, std::move(never)));
  auto ended = co_await task.run_time_limited(
      limit, [](ssh::ConnectionTask& t, ssh::SshSession& s) -> asio::awaitable<ssh::Result<void>> {
        while (ssh_is_connected(s.raw())) {
          if (co_await s.wait_io(t) != ssh::ConnectionTask::Wake::Ready) co_return std::unexpected(t.timed_out());
          if (!s.handle_incoming()) break;
        }
        co_return ssh::Result<void>{};
      }(task, *session));
  if (!ended) co_return std::nullopt;
  co_return lost_error(session->raw());
}

}  // namespace

PtySize pty_size(const terminal::TerminalSize& size) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return {static_cast<std::uint32_t>(std::min(size.columns, kMax)),
          static_cast<std::uint32_t>(std::min(size.rows, kMax))};
}

asio::awaitable<std::optional<std::string>> run_ssh_terminal_session(SessionInputs in, NetworkSession net) {
  const asio::any_io_executor ex = net.executor;
  terminal::EventSender& events = net.events;
  ssh::ConnectionTask task(ex, net.handler, in.timings.steps);
  auto connected = co_await task.run_time_limited(in.timings.connect, ssh::connect_ssh(task, in.request, in.plan));
  if (!connected) {
    if (const auto* auth = connected.error().find<ssh::AuthError>();
        auth &&
        (auth->kind == ssh::AuthError::Kind::Cancelled || auth->kind == ssh::AuthError::Kind::KeyboardCancelled)) {
      // The user said no to a login question: the tab ends as they asked, not as failed.
      TransportEvent e = ev::Cancelled{};
      co_await events.async_send(std::move(e));
      co_return std::nullopt;
    }
    if (on_host_itself(connected.error()) && ssh::needs_legacy_algorithms(connected.error())) {
      TransportEvent e = ev::LegacyAlgorithmsNeeded{};
      events.try_send(e);
    }
    co_return describe_connection_failure(connected.error());
  }
  std::shared_ptr<ssh::SshSession> session = std::move(connected->session);

  // The view has most often been drawn while the connection was made: its size, not the
  // one the run started with, so that no window change follows at once.
  const PtySize requested = pty_size(in.latest_size ? in.latest_size->get() : in.size);
  auto opened = co_await open_shell(task, session, requested);
  if (!opened) co_return describe_connection_failure(opened.error());
  std::optional<ssh::Channel> shell(std::move(*opened));
  if (!co_await events.async_send(ev::Connected{})) co_return tr("ssh.terminal.tab_closed");

  auto loop =
      std::make_unique<SessionLoop>(in, events, task, session, *shell, net.commands, connected->fingerprint, requested);
  const Ending ending = co_await loop->run();
  const std::optional<ssh::Error> lost = loop->lost();
  loop.reset();  // its channels go before the session ends, which frees every channel
  switch (ending) {
    // The tab learns of the end only from these: they wait for room in the event channel
    // behind output the parser has not taken yet, and only a closed tab drops them.
    // Each event is named and moved in: built as a temporary inside the co_await, g++ 12
    // freed its text while the channel still held it.
    case Ending::Ended: {
      TransportEvent e = exited_event(shell->exit());
      co_await events.async_send(std::move(e));
      co_await end_politely(ex, session, shell, in.timings.close);
      break;
    }
    case Ending::Lost: {
      const std::optional<ssh::Error> report = co_await lost_report(ex, session, lost, in.timings.lost_report);
      TransportEvent e = ev::Lost{describe_lost_connection(report ? &*report : nullptr)};
      co_await events.async_send(std::move(e));
      break;
    }
    case Ending::Closed: co_await end_politely(ex, session, shell, in.timings.close); break;
  }
  co_return std::nullopt;
}

}  // namespace korvane::ssh_terminal
