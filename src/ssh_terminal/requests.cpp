/*
 * Advances exec, SFTP and background-command requests over one SSH session without waiting: a step
 * goes as far as the channel allows, and false asks for another step later. The requests share one
 * state machine that opens a channel and sends its request. An exec request then collects the
 * output itself, while an SFTP or background request hands its channel to a pump or a run that is
 * stepped from then on. A background command reports its process group on standard error, so that
 * a stop can end it with a second command.
 */
#include "ssh_terminal/requests.h"

#include <unistd.h>

#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "i18n/lookup.h"
#include "ssh/connection/session.h"
#include "ssh_terminal/describe.h"

namespace korvane::ssh_terminal {
namespace {

bool refusal(const ssh::Error& e) {
  const auto* c = e.get<ssh::ChannelError>();
  return c && c->kind == ssh::ChannelError::Kind::Refused;
}

// Opening and starting a channel, shared by the three requests.
class ChannelStart {
 public:
  // Moves only forward, and one advance may pass several states. Failed is final: advance returns
  // it again until the whole object is replaced.
  enum class State { Opening, Requesting, Ready, Failed };

  // `request` sends the channel's request (exec or subsystem) without waiting.
  template <class F>
  State advance(const std::shared_ptr<ssh::SshSession>& session, F request) {
    ssh_session s = session->raw();
    if (state_ == State::Opening) {
      if (!channel_) {
        auto made = ssh::Channel::create(session);
        if (!made) return fail(ssh::SessionError::ExecChannelFailed, s);
        channel_ = std::make_unique<ssh::Channel>(std::move(*made));
      }
      auto opened = channel_->try_open();
      if (!opened) {
        error_ = channel_open_error(s);
        return state_ = State::Failed;
      }
      if (!*opened) return state_;
      state_ = State::Requesting;
    }
    // Not an else, so a channel that opens at once sends its request in the same call. While no
    // answer has come, each advance calls `request` again on the same channel.
    if (state_ == State::Requesting) {
      auto answered = request(*channel_);
      if (!answered) {
        refused_ = refusal(answered.error());
        return fail(ssh::SessionError::ExecSendFailed, s);
      }
      if (!*answered) return state_;
      state_ = State::Ready;
    }
    return state_;
  }

  bool refused() const { return refused_; }
  // Its request has gone to the server, which may run the command from then on.
  bool sent() const { return state_ == State::Requesting || state_ == State::Ready; }
  const std::optional<ssh::Error>& error() const { return error_; }
  // By reference, so that a request can move the channel on to its pump or run. It is null after
  // that, and the request must not be stepped again.
  std::unique_ptr<ssh::Channel>& channel() { return channel_; }

 private:
  // Reads the session's latest error text, so it must run before another libssh call can change
  // it.
  State fail(ssh::SessionError kind, ssh_session s) {
    const char* text = ssh_get_error(s);
    error_ = ssh::Error(kind, ssh::LibraryError{ssh::LibraryError::Kind::Other, text ? text : ""});
    return state_ = State::Failed;
  }

  State state_ = State::Opening;
  std::unique_ptr<ssh::Channel> channel_;
  std::optional<ssh::Error> error_;
  bool refused_ = false;
};

template <class T>
void answer(terminal::ReplySender<T>& reply, T value) {
  reply.try_send(value);  // a requester that has gone away no longer wants it
  reply.reset();
}

std::unexpected<std::string> failure(ssh::SessionError kind) {
  return std::unexpected(request_failure_text(ssh::Error(kind)));
}

std::unexpected<terminal::FailureTexts> background_failure(const ssh::Error& error) {
  return std::unexpected(request_failure_texts(error));
}

// Gathers a command's output and answers once with all of it. One time limit covers the opening,
// the request and the reading; output gathered before a timeout is not sent.
class ExecRequest final : public Request {
 public:
  explicit ExecRequest(terminal::command::Exec exec) : exec_(std::move(exec)) {}

  bool step(RequestContext& c, Clock::time_point now) override {
    start_clock(c, now);
    const auto state = start_.advance(c.session, [&](ssh::Channel& ch) { return ch.try_exec(exec_.command); });
    if (state == ChannelStart::State::Failed) {
      if (start_.refused()) return done(failure(ssh::SessionError::ExecRefused));
      return done(std::unexpected(request_failure_text(*start_.error())));
    }
    // Reading comes before the time check, so a command whose end has arrived is answered with its
    // output even when the step runs late.
    if (state == ChannelStart::State::Ready && read(*start_.channel())) return done(std::move(output_));
    if (expired(now)) return done(failure(ssh::SessionError::ExecTimeout));
    return false;
  }

 private:
  // True at the end of the output. Standard error is not part of the reply; it is
  // read all the same so that it holds no window.
  bool read(ssh::Channel& ch) {
    char buffer[65536];
    for (;;) {
      auto got = ch.try_read(buffer);
      if (!got || (*got && (*got)->size == 0)) return true;
      if (!*got) return ch.peer_eof() || ch.peer_closed();
      if ((*got)->stream != ssh::ChannelStream::Output) continue;
      const std::size_t n = (*got)->size;
      // Never underflows, since no append goes past the cap. With 1,000,000 bytes held, room is
      // 48,576: a read of 65,536 sets `cut` and adds 48,576. Reading goes on after that, so a full
      // window does not block the command.
      const std::size_t room = kExecOutputCap - output_.bytes.size();
      if (n > room) output_.cut = true;
      output_.bytes.append(buffer, std::min(room, n));
    }
  }

  bool done(terminal::ExecReply reply) {
    answer(exec_.reply, std::move(reply));
    return true;
  }

  terminal::command::Exec exec_;
  ChannelStart start_;
  terminal::ExecOutput output_;
};

class SftpRequest final : public Request {
 public:
  explicit SftpRequest(terminal::command::OpenSftp open) : open_(std::move(open)) {}

  bool step(RequestContext& c, Clock::time_point now) override {
    start_clock(c, now);
    const auto state = start_.advance(c.session, [](ssh::Channel& ch) { return ch.try_subsystem("sftp"); });
    if (state == ChannelStart::State::Failed) {
      // advance reports ExecSendFailed for whatever goes wrong after the channel has opened, so
      // here it means the subsystem was not started. Errors of the opening keep their own text,
      // the channel limit among them.
      if (start_.error()->get<ssh::SessionError>() &&
          *start_.error()->get<ssh::SessionError>() == ssh::SessionError::ExecSendFailed)
        return done(failure(ssh::SessionError::SftpRefused));
      return done(std::unexpected(request_failure_text(*start_.error())));
    }
    if (state == ChannelStart::State::Ready) {
      // pair[0] belongs to the pump and pair[1] to the requester. CLOEXEC keeps copies out of
      // programs started by exec, where an open copy would hide a close from the other end.
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return done(std::unexpected(request_failure_text(ssh::io_error(errno, "socketpair"))));
      c.pumps->push_back(std::make_unique<SftpPump>(c.executor, std::move(start_.channel()), pair[0]));
      return done(std::make_shared<SftpStreamEnd>(pair[1], c.host_key));
    }
    if (expired(now)) return done(failure(ssh::SessionError::SftpTimeout));
    return false;
  }

 private:
  bool done(terminal::SftpReply reply) {
    answer(open_.reply, std::move(reply));
    return true;
  }

  terminal::command::OpenSftp open_;
  ChannelStart start_;
};

bool channel_limit(const std::optional<ssh::Error>& error) {
  const auto* kind = error ? error->get<ssh::SessionError>() : nullptr;
  return kind && *kind == ssh::SessionError::ChannelLimit;
}

// Brings a command to its start and then hands it over as a BackgroundRun. Until then it may give
// up, answer a failure or park.
class BackgroundRequest final : public Request {
 public:
  BackgroundRequest(terminal::command::BackgroundExec exec, std::vector<std::unique_ptr<BackgroundRun>>* started)
      : exec_(std::move(exec)), started_(started), wire_command_(command_reporting_group(exec_.command)) {}

  bool background() const override { return true; }
  bool parked() const override { return parked_; }
  // A fresh ChannelStart is needed because a failed one would return Failed for ever. The clock
  // starts anew at the next step, so the time parked does not use up the opening's limit.
  void unpark() override {
    parked_ = false;
    start_ = ChannelStart{};
    reset_clock();
  }

  std::optional<Clock::time_point> ends_by() const override { return exec_.deadline; }

  bool give_up(Clock::time_point now) override {
    if (!due(now)) return false;
    // Its requester left or stopped it while it waited its turn: nothing runs.
    if (exec_.reply.is_closed()) return true;
    terminal::CommandResult ended;
    // A stop is tested before the deadline, so a command both stopped and out of time is answered
    // as stopped only.
    if (stop_asked()) {
      ended.stopped = true;
    } else {
      // It ran out of time before it started, and gets the same answer as a command that
      // ran out of time while running.
      ended.timed_out = true;
    }
    return done(std::move(ended));
  }

  // Once its command has gone to the server it may run whatever comes: the run that
  // follows the start ends it.
  bool due(Clock::time_point now) override {
    if (start_.sent()) return false;
    return exec_.reply.is_closed() || stop_asked() || (exec_.deadline && now >= *exec_.deadline);
  }

  void watch(const std::shared_ptr<base::Waker>& waker) override {
    exec_.reply.attach(waker);
    exec_.stop.attach(waker);
  }
  void unwatch(const std::shared_ptr<base::Waker>& waker) override {
    exec_.reply.detach(waker);
    exec_.stop.detach(waker);
  }

  bool step(RequestContext& c, Clock::time_point now) override {
    if (give_up(now)) return true;
    start_clock(c, now);
    const auto state = start_.advance(c.session, [&](ssh::Channel& ch) { return ch.try_exec(wire_command_); });
    if (state == ChannelStart::State::Failed) {
      if (start_.refused()) return done(background_failure(ssh::Error(ssh::SessionError::ExecRefused)));
      // The server's channels are taken, some by our own commands, which end in time.
      if (channel_limit(start_.error()) && c.running_background > 0) {
        parked_ = true;
        return true;
      }
      return done(background_failure(*start_.error()));
    }
    if (state == ChannelStart::State::Ready) {
      // Closes the command's standard input, so one that reads it sees the end instead of waiting.
      if (!start_.channel()->try_send_eof())
        return done(background_failure(ssh::Error(ssh::SessionError::ExecSendFailed)));
      started_->push_back(std::make_unique<BackgroundRun>(std::move(start_.channel()), std::move(exec_.reply),
                                                          std::move(exec_.stop), exec_.head_limit, exec_.tail_limit,
                                                          exec_.deadline));
      return true;
    }
    if (expired(now)) return done(background_failure(ssh::Error(ssh::SessionError::ExecTimeout)));
    return false;
  }

 private:
  bool stop_asked() { return exec_.stop && exec_.stop.ready(); }

  bool done(terminal::BackgroundExecReply reply) {
    answer(exec_.reply, std::move(reply));
    return true;
  }

  terminal::command::BackgroundExec exec_;
  std::vector<std::unique_ptr<BackgroundRun>>* started_;
  // Built from exec_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  std::string wire_command_;
  ChannelStart start_;
  bool parked_ = false;
};

}  // namespace

SftpStreamEnd::~SftpStreamEnd() {
  if (fd_ >= 0) ::close(fd_);
}

int SftpStreamEnd::release_fd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string request_failure_text(const ssh::Error& error) {
  return describe_failure_head(error);
}

terminal::FailureTexts request_failure_texts(const ssh::Error& error) {
  // Made before the override, in the reader's own language; the override then holds for the
  // English text and ends with the return.
  std::string shown = request_failure_text(error);
  const i18n::ThreadLocaleOverride in_english(i18n::Locale::En);
  return {request_failure_text(error), std::move(shown)};
}

ssh::Error channel_open_error(ssh_session s) {
  // The kind is read from libssh's text: "error (2) connect failed" holds none of the three
  // phrases and gives ExecChannelFailed. ChannelLimit can make a background request park instead
  // of failing.
  const std::string text = ssh_get_error(s) ? ssh_get_error(s) : "";
  // sshd refuses a session channel beyond its MaxSessions with "open failed".
  const ssh::SessionError kind = text.find("error (1)") != std::string::npos ||
                                         text.find("administratively prohibited") != std::string::npos ||
                                         text.find("open failed") != std::string::npos
                                     ? ssh::SessionError::ChannelLimit
                                     : ssh::SessionError::ExecChannelFailed;
  return ssh::Error(kind, ssh::LibraryError{ssh::LibraryError::Kind::Other, text});
}

BackgroundRun::BackgroundRun(std::unique_ptr<ssh::Channel> channel,
                             terminal::ReplySender<terminal::BackgroundExecReply> reply,
                             base::Receiver<std::monostate> stop, std::size_t head_limit, std::size_t tail_limit,
                             std::optional<Clock::time_point> deadline)
    : channel_(std::move(channel)),
      reply_(std::move(reply)),
      stop_(std::move(stop)),
      out_{head_limit, tail_limit},
      err_{head_limit, tail_limit},
      deadline_(deadline) {}

bool BackgroundRun::stop_asked() {
  return reply_.is_closed() || (stop_ && stop_.ready());
}

bool BackgroundRun::due(Clock::time_point now) {
  // Once a stop is under way only its own limit counts; stop_asked stays true and would make every
  // check due.
  if (stop_wait_) return now >= *stop_wait_;
  return stop_asked() || (deadline_ && now >= *deadline_);
}

std::optional<Clock::time_point> BackgroundRun::wake_at() const {
  return stop_wait_ ? stop_wait_ : deadline_;
}

void BackgroundRun::watch(const std::shared_ptr<base::Waker>& waker) {
  reply_.attach(waker);
  stop_.attach(waker);
}

void BackgroundRun::unwatch(const std::shared_ptr<base::Waker>& waker) {
  reply_.detach(waker);
  stop_.detach(waker);
}

void BackgroundRun::stop() {
  (void)channel_->try_send_signal("TERM");
  stopped_ = true;
}

// Gives nothing for a command that ended by itself: its group number could by then belong to other
// processes.
std::optional<std::string> BackgroundRun::stop_command() const {
  if (!stopped_ || !group_.group()) return std::nullopt;
  return group_stop_command(*group_.group());
}

bool BackgroundRun::step(Clock::time_point now) {
  ssh::Channel& ch = *channel_;
  // Read what came first, even for a stop, because the group's report may be waiting
  // among it.
  char buffer[65536];
  ssh::Result<std::optional<ssh::ChannelRead>> got;
  for (;;) {
    got = ch.try_read(buffer);
    if (!got || !*got || (*got)->size == 0) break;
    const std::string_view bytes(buffer, (*got)->size);
    if ((*got)->stream == ssh::ChannelStream::Output)
      ssh::capture_output(out_, bytes);
    else
      ssh::capture_output(err_, group_.take(bytes));
  }
  if (stop_wait_ || stop_asked()) return step_stopping(now, bool(got));
  const bool ended = !got || ch.peer_closed() || ch.peer_eof();
  // Tested only while the command has not ended, so one whose end arrives in the same step as the
  // deadline keeps its real result.
  if (!ended && deadline_ && now >= *deadline_) {
    // A command that ignores TERM must not hold its requester: the answer goes now and
    // the channel's release closes it.
    stop();
    terminal::CommandResult timed_out = result();
    timed_out.timed_out = true;
    finish(std::move(timed_out));
    return true;
  }
  if (!ended) return false;
  if (!ch.exit() && !ch.peer_closed()) {
    if (!got) {
      finish(background_failure(ssh::Error(ssh::SessionError::ExecLost)));
      return true;
    }
    return false;  // end of file: the exit report and the close are still to come
  }
  terminal::CommandResult ended_result = result();
  if (ch.exit()) {
    if (const auto* status = std::get_if<ssh::ExitStatus>(&*ch.exit())) ended_result.exit_code = status->code;
    if (const auto* signal = std::get_if<ssh::ExitSignal>(&*ch.exit()))
      ended_result.signal = exit_signal_label(signal->name);
  }
  finish(std::move(ended_result));
  return true;
}

// The stop ends the command through its group once the group is known, and ends the run
// once the command has ended or the group's report is late. The channel's release closes
// the channel, which ends at least a command that prints.
bool BackgroundRun::step_stopping(Clock::time_point now, bool readable) {
  // Only the first call sends TERM and sets the limit. A stop at 10 s waits until 12 s at most,
  // and ends at 10.3 s if the report comes then.
  if (!stop_wait_) {
    stop();
    stop_wait_ = now + kStopWaitsForGroup;
  }
  const bool ended = channel_->exit() || channel_->peer_closed();
  // Waits only while waiting can help: an ended command, a known group or a failed channel ends
  // the run at once.
  if (!ended && !group_.group() && readable && now < *stop_wait_) return false;
  terminal::CommandResult stopped = result();
  stopped.stopped = true;
  // A known group means that stop_command can end it, so only a command with neither an end nor a
  // group is marked.
  stopped.may_run_on = !ended && !group_.group();
  finish(std::move(stopped));
  return true;
}

terminal::CommandResult BackgroundRun::result() {
  // Bytes held back while looking for the report belong to standard error when none came. flush
  // also ends the search, so a later call adds nothing twice.
  if (const std::string held = group_.flush(); !held.empty()) ssh::capture_output(err_, held);
  terminal::CommandResult r;
  r.output = stream_capture(out_);
  r.error_output = stream_capture(err_);
  return r;
}

void BackgroundRun::finish(terminal::BackgroundExecReply reply) {
  answer(reply_, std::move(reply));
}

SftpPump::SftpPump(const asio::any_io_executor& executor, std::unique_ptr<ssh::Channel> channel, int fd)
    : channel_(std::move(channel)), local_(executor, fd) {
  local_.non_blocking(true);
}

bool SftpPump::step() {
  ssh::Channel& ch = *channel_;
  const int fd = local_.native_handle();
  // Several packets' data go to the socket pair in one send.
  constexpr std::size_t kGather = 256 * 1024;
  char buffer[65536];
  // Goes round until neither direction moves a byte. True means that the stream has ended, false
  // that it waits for news.
  for (;;) {
    bool progress = false;
    // A read starts below 262,144 bytes and adds at most 65,536, so the buffer stays below
    // 327,680. When the requester reads slowly, the channel is left unread and its window holds
    // the server back.
    while (to_local_.size() < kGather) {
      auto got = ch.try_read(buffer);
      if (!got) {
        if (to_local_.empty()) return true;
        break;  // what came before the failure goes out first
      }
      if (!*got) {
        if (to_local_.empty() && (ch.peer_eof() || ch.peer_closed())) return true;
        break;
      }
      if ((*got)->size == 0) {
        if (to_local_.empty()) return true;
        break;
      }
      // The subsystem's standard error is no part of the SFTP stream.
      if ((*got)->stream == ssh::ChannelStream::Output) to_local_.append(buffer, (*got)->size);
    }
    if (!to_local_.empty()) {
      // MSG_NOSIGNAL turns a write to a closed end into EPIPE instead of a SIGPIPE that would by
      // default kill the process. On EAGAIN the data stays for a later step.
      const ssize_t w = ::send(fd, to_local_.data(), to_local_.size(), MSG_NOSIGNAL);
      if (w < 0 && errno != EAGAIN && errno != EINTR) return true;
      if (w > 0) {
        to_local_.erase(0, static_cast<std::size_t>(w));
        progress = true;
      }
    }
    // New bytes are taken only when the last ones are written, which keeps their order and makes a
    // slow channel hold the requester back.
    if (to_channel_.empty()) {
      const ssize_t r = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (r == 0) return true;  // the requester closed its end
      if (r < 0 && errno != EAGAIN && errno != EINTR) return true;
      if (r > 0) to_channel_.assign(buffer, static_cast<std::size_t>(r));
    }
    if (!to_channel_.empty()) {
      auto w = ch.try_write(to_channel_);
      if (!w) return true;
      if (*w > 0) {
        to_channel_.erase(0, *w);
        progress = true;
      }
    }
    if (!progress) return false;
  }
}

terminal::StreamCapture stream_capture(const ssh::OutputCapture& capture) {
  return {capture.head, capture.tail_text(), capture.total};
}

std::unique_ptr<Request> make_exec_request(terminal::command::Exec exec) {
  return std::make_unique<ExecRequest>(std::move(exec));
}

std::unique_ptr<Request> make_unanswered_request(std::string command) {
  // `nobody` goes at the return, so the reply is closed from the start. An ExecRequest does not
  // look at that and runs the command; a BackgroundRequest would give up unstarted.
  auto [reply, nobody] = terminal::make_reply<terminal::ExecReply>();
  return std::make_unique<ExecRequest>(terminal::command::Exec{std::move(command), std::move(reply)});
}

std::unique_ptr<Request> make_sftp_request(terminal::command::OpenSftp open) {
  return std::make_unique<SftpRequest>(std::move(open));
}

std::unique_ptr<Request> make_background_request(terminal::command::BackgroundExec exec,
                                                 std::vector<std::unique_ptr<BackgroundRun>>* started) {
  return std::make_unique<BackgroundRequest>(std::move(exec), started);
}

}  // namespace korvane::ssh_terminal
