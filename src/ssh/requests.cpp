/*
 * Carries out work beside the shell on the same connection: a command with its output, an SFTP
 * stream, or a command left running in the background. Each request is a small state machine that
 * its owner steps repeatedly; step returns true once the request is over and can be dropped. This
 * relies on the session being non-blocking, where libssh answers SSH_AGAIN instead of waiting.
 * ChannelStart gets a channel as far as an accepted command or subsystem. ExecRequest then reads
 * to the end itself, while the other two hand the channel to an SftpPump or a BackgroundRun, which
 * are stepped the same way.
 */
#include "ssh/requests.h"

#include <unistd.h>

#include <sys/socket.h>

#include <cerrno>
#include "ssh/connection/session.h"
#include "ssh/describe.h"

namespace korvane::ssh {
namespace {

// Tells a plain no from the server from other failures, so that the exec requests can answer
// ExecRefused.
bool denied(ssh_session s) { return ssh_get_error_code(s) == SSH_REQUEST_DENIED; }

// Opening and starting a channel, shared by the three requests.
class ChannelStart {
 public:
  enum class State { Opening, Requesting, Ready, Failed };

  // `request` sends the channel's request (exec or subsystem) and returns libssh's code.
  template <class F>
  State advance(ssh_session s, F request) {
    // The states fall through, so one call can open the channel, send the request and reach Ready.
    // On SSH_AGAIN the state stays, and the next step repeats the same libssh call to resume it.
    // Once Ready, further calls just return Ready.
    if (state_ == State::Opening) {
      // Created on the first step, so a request that is still queued holds no channel.
      if (!channel_) channel_ = std::make_unique<ChannelHandle>(s);
      if (!channel_->raw()) return fail(SessionError::ExecChannelFailed, s);
      const int rc = ssh_channel_open_session(channel_->raw());
      if (rc == SSH_AGAIN) return state_;
      if (rc != SSH_OK) {
        error_ = channel_open_error(s);
        return state_ = State::Failed;
      }
      state_ = State::Requesting;
    }
    if (state_ == State::Requesting) {
      const int rc = request(channel_->raw());
      if (rc == SSH_AGAIN) return state_;
      if (rc != SSH_OK) {
        refused_ = denied(s);
        return fail(SessionError::ExecSendFailed, s);
      }
      state_ = State::Ready;
    }
    return state_;
  }

  bool refused() const { return refused_; }
  const std::optional<Error>& error() const { return error_; }
  // A reference, so that a request can move the channel out. A channel left here is closed by its
  // handle's destructor together with the request.
  std::unique_ptr<ChannelHandle>& channel() { return channel_; }

 private:
  State fail(SessionError kind, ssh_session s) {
    const char* text = ssh_get_error(s);
    error_ = Error(kind, LibraryError{LibraryError::Kind::Other, text ? text : ""});
    return state_ = State::Failed;
  }

  State state_ = State::Opening;
  std::unique_ptr<ChannelHandle> channel_;
  std::optional<Error> error_;
  bool refused_ = false;
};

template <class T>
void answer(terminal::ReplySender<T>& reply, T value) {
  reply.try_send(value);  // a requester that has gone away no longer wants it
  reply.reset();
}

std::unexpected<std::string> failure(SessionError kind) { return std::unexpected(request_failure_text(Error(kind))); }

class ExecRequest final : public Request {
 public:
  explicit ExecRequest(terminal::command::Exec exec) : exec_(std::move(exec)) {}

  bool step(RequestContext& c, Clock::time_point now) override {
    start_clock(c, now);
    ssh_session s = c.session->raw();
    const auto state = start_.advance(s, [&](ssh_channel ch) { return ssh_channel_request_exec(ch, exec_.command.c_str()); });
    if (state == ChannelStart::State::Failed) {
      if (start_.refused()) return done(failure(SessionError::ExecRefused));
      return done(std::unexpected(request_failure_text(*start_.error())));
    }
    // Reading comes before the limit check, so a command whose output has just ended still
    // succeeds on the step where its time runs out.
    if (state == ChannelStart::State::Ready && read(start_.channel()->raw())) return done(std::move(output_));
    if (expired(now)) return done(failure(SessionError::ExecTimeout));
    return false;
  }

 private:
  // True at the end of the output.
  bool read(ssh_channel ch) {
    char buffer[65536];
    for (;;) {
      const int n = ssh_channel_read_nonblocking(ch, buffer, sizeof buffer, 0);
      if (n > 0) {
        // The stored bytes never exceed the cap, so the subtraction cannot wrap. With 10 bytes of
        // room and 25 read, 10 are kept and cut is set; from then on room is 0 and the rest is
        // read and dropped, which lets the command finish.
        const std::size_t room = kExecOutputCap - output_.bytes.size();
        if (static_cast<std::size_t>(n) > room) output_.cut = true;
        output_.bytes.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
        continue;
      }
      // Standard error is not part of the reply; read it so that it holds no window.
      while (ssh_channel_read_nonblocking(ch, buffer, sizeof buffer, 1) > 0) {
      }
      // Zero means nothing for now, not the end. ssh_channel_is_eof stays false while unread bytes
      // are buffered, so output that came in during the drain above is read on the next step.
      if (n == SSH_ERROR || n == SSH_EOF) return true;
      return ssh_channel_is_eof(ch) || ssh_channel_is_closed(ch);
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
    ssh_session s = c.session->raw();
    const auto state = start_.advance(s, [](ssh_channel ch) { return ssh_channel_request_subsystem(ch, "sftp"); });
    if (state == ChannelStart::State::Failed) {
      // A subsystem request that fails shows as SftpRefused; a failure to open the channel keeps
      // its own text, such as the one for the channel limit.
      if (start_.error()->get<SessionError>() && *start_.error()->get<SessionError>() == SessionError::ExecSendFailed)
        return done(failure(SessionError::SftpRefused));
      return done(std::unexpected(request_failure_text(*start_.error())));
    }
    if (state == ChannelStart::State::Ready) {
      // A socket pair joins the SSH channel to the requester: pair[0] goes to the pump and pair[1]
      // into the reply, and each new owner closes its own end.
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return done(std::unexpected(request_failure_text(io_error(errno, "socketpair"))));
      c.pumps->push_back(std::make_unique<SftpPump>(c.executor, std::move(start_.channel()), pair[0]));
      return done(std::make_shared<SftpStreamEnd>(pair[1], c.host_key));
    }
    if (expired(now)) return done(failure(SessionError::SftpTimeout));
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

class BackgroundRequest final : public Request {
 public:
  // The list behind started belongs to the caller and must outlive this request, which adds to it
  // when the command has started.
  BackgroundRequest(terminal::command::BackgroundExec exec, std::vector<std::unique_ptr<BackgroundRun>>* started)
      : exec_(std::move(exec)), started_(started) {}

  bool step(RequestContext& c, Clock::time_point now) override {
    start_clock(c, now);
    ssh_session s = c.session->raw();
    const auto state = start_.advance(s, [&](ssh_channel ch) { return ssh_channel_request_exec(ch, exec_.command.c_str()); });
    if (state == ChannelStart::State::Failed) {
      if (start_.refused()) return done(failure(SessionError::ExecRefused));
      return done(std::unexpected(request_failure_text(*start_.error())));
    }
    if (state == ChannelStart::State::Ready) {
      // The command gets no input, so end of file is sent at once and a command that reads its
      // input does not hang. If the send fails because the server has already closed the channel,
      // BackgroundRun can still report the outcome.
      if (ssh_channel_send_eof(start_.channel()->raw()) == SSH_ERROR && !start_.channel()->closed())
        return done(failure(SessionError::ExecSendFailed));
      // The reply moves along with the channel: this request ends without answering, and its time
      // limit does not apply to the running command.
      started_->push_back(std::make_unique<BackgroundRun>(std::move(start_.channel()), std::move(exec_.reply)));
      return true;
    }
    if (expired(now)) return done(failure(SessionError::ExecTimeout));
    return false;
  }

 private:
  bool done(terminal::BackgroundExecReply reply) {
    answer(exec_.reply, std::move(reply));
    return true;
  }

  terminal::command::BackgroundExec exec_;
  std::vector<std::unique_ptr<BackgroundRun>>* started_;
  ChannelStart start_;
};

}  // namespace

SftpStreamEnd::~SftpStreamEnd() {
  if (fd_ >= 0) ::close(fd_);
}

// The field becomes -1, so the destructor leaves the descriptor alone and closing it is up to the
// caller.
int SftpStreamEnd::release_fd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string request_failure_text(const Error& error) { return describe_failure_head(error); }

Error channel_open_error(ssh_session s) {
  // The kind is found by searching libssh's error text: "administratively prohibited" gives
  // ChannelLimit, and a text with none of the three phrases gives ExecChannelFailed. The text
  // itself is kept as the cause.
  const std::string text = ssh_get_error(s) ? ssh_get_error(s) : "";
  // sshd refuses a session channel beyond its MaxSessions with "open failed".
  const SessionError kind = text.find("error (1)") != std::string::npos ||
                                    text.find("administratively prohibited") != std::string::npos || text.find("open failed") != std::string::npos
                                ? SessionError::ChannelLimit
                                : SessionError::ExecChannelFailed;
  return Error(kind, LibraryError{LibraryError::Kind::Other, text});
}

BackgroundRun::BackgroundRun(std::unique_ptr<ChannelHandle> channel,
                             terminal::ReplySender<terminal::BackgroundExecReply> reply)
    : channel_(std::move(channel)), reply_(std::move(reply)) {}

bool BackgroundRun::step() {
  ssh_channel ch = channel_->raw();
  if (reply_.is_closed()) {
    // The requester gave up: stop the command rather than let it run unseen.
    ssh_channel_request_send_signal(ch, "TERM");
    ssh_channel_close(ch);
    return true;
  }
  char buffer[65536];
  int n = 0, e = 0;
  // Both streams are read in turn until neither has anything left, since they share the channel's
  // window and an unread one could stall the command.
  for (;;) {
    n = ssh_channel_read_nonblocking(ch, buffer, sizeof buffer, 0);
    if (n > 0) capture_output(out_, {buffer, static_cast<std::size_t>(n)});
    e = ssh_channel_read_nonblocking(ch, buffer, sizeof buffer, 1);
    if (e > 0) capture_output(err_, {buffer, static_cast<std::size_t>(e)});
    if (n <= 0 && e <= 0) break;
  }
  const bool ended = n == SSH_ERROR || channel_->closed() || ssh_channel_is_eof(ch);
  if (!ended) return false;
  // End of file can come before the exit report, so the run stays alive until a report or the
  // close arrives. A read error without either means that no report will come, and the answer is
  // ExecLost.
  if (!channel_->exit_reported() && !channel_->closed()) {
    if (n == SSH_ERROR) {
      finish(std::unexpected(request_failure_text(Error(SessionError::ExecLost))));
      return true;
    }
    return false;  // end of file: the exit report and the close are still to come
  }
  terminal::CommandResult result;
  result.output = captured_text(out_);
  result.exit_code = channel_->exit_status().value_or(0);
  result.signal = channel_->exit_signal();
  finish(std::move(result));
  return true;
}

void BackgroundRun::finish(terminal::BackgroundExecReply reply) { answer(reply_, std::move(reply)); }

SftpPump::SftpPump(const asio::any_io_executor& executor, std::unique_ptr<ChannelHandle> channel, int fd)
    : channel_(std::move(channel)), local_(executor, fd) {
  // The send in step must return EAGAIN when the local buffer is full, instead of stopping the
  // thread that serves the session.
  local_.non_blocking(true);
}

// Each direction has one buffer of at most 32 KiB and reads more only when it is empty, so a slow
// side holds the other back instead of filling memory. False means wait for readiness; true means
// the pump is finished and can be dropped.
bool SftpPump::step() {
  ssh_channel ch = channel_->raw();
  const int fd = local_.native_handle();
  char buffer[32768];
  for (;;) {
    bool progress = false;
    if (to_local_.empty()) {
      const int n = ssh_channel_read_nonblocking(ch, buffer, sizeof buffer, 0);
      if (n == SSH_ERROR) return true;
      if (n > 0) to_local_.assign(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && (ssh_channel_is_eof(ch) || channel_->closed())) return true;
    }
    if (!to_local_.empty()) {
      // MSG_NOSIGNAL turns a write to a closed end into an EPIPE error, which ends the pump,
      // rather than a SIGPIPE, which by default ends the process.
      const ssize_t w = ::send(fd, to_local_.data(), to_local_.size(), MSG_NOSIGNAL);
      if (w < 0 && errno != EAGAIN && errno != EINTR) return true;
      if (w > 0) {
        to_local_.erase(0, static_cast<std::size_t>(w));
        progress = true;
      }
    }
    if (to_channel_.empty()) {
      const ssize_t r = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (r == 0) return true;  // the requester closed its end
      if (r < 0 && errno != EAGAIN && errno != EINTR) return true;
      if (r > 0) to_channel_.assign(buffer, static_cast<std::size_t>(r));
    }
    if (!to_channel_.empty()) {
      const int w = ssh_channel_write(ch, to_channel_.data(), static_cast<std::uint32_t>(to_channel_.size()));
      if (w == SSH_ERROR) return true;
      // If 20000 of 32768 bytes are taken, the other 12768 stay and are offered again before
      // anything new is read from the socket.
      if (w > 0) {
        to_channel_.erase(0, static_cast<std::size_t>(w));
        progress = true;
      }
    }
    if (!progress) return false;
  }
}

std::string captured_text(const OutputCapture& capture) {
  std::string text = capture.head;
  // With 40 bytes in head and 40 in tail, a total of 80 is joined without a mark, while a total of
  // 100 gets the mark for the 20 bytes dropped between them.
  if (capture.total > capture.head.size() + capture.tail.size()) text += "\n…\n";
  text += capture.tail_text();
  return text;
}

std::unique_ptr<Request> make_exec_request(terminal::command::Exec exec) {
  return std::make_unique<ExecRequest>(std::move(exec));
}

std::unique_ptr<Request> make_sftp_request(terminal::command::OpenSftp open) {
  return std::make_unique<SftpRequest>(std::move(open));
}

std::unique_ptr<Request> make_background_request(terminal::command::BackgroundExec exec,
                                                 std::vector<std::unique_ptr<BackgroundRun>>* started) {
  return std::make_unique<BackgroundRequest>(std::move(exec), started);
}

}  // namespace korvane::ssh
