#pragma once

// The work that other panels place on a terminal's connection, beside its shell. Each
// request is a small state machine that the session loop advances without waiting,
// on the connection's own thread; each answers its requester exactly once (dropping a
// request unanswered closes its reply channel, which reads as "not connected").

#include <libssh/libssh.h>

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/watch.h"
#include "ssh/channel/channel.h"
#include "ssh/error.h"
#include "ssh/exec/output_capture.h"
#include "ssh_terminal/run_group.h"
#include "terminal/transport.h"

namespace korvane::ssh {
class SshSession;
}

namespace korvane::ssh_terminal {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kExecOutputCap = std::size_t(1) << 20;
// Background commands that run at once on one connection; the others wait their turn.
// sshd serves 10 sessions a connection by default, the shell's and the panels' among them.
inline constexpr std::size_t kMaxBackgroundRuns = 4;
// How long a stop waits for a command's report of its process group, which comes first of
// all it prints, once a login script has run.
inline constexpr Clock::duration kStopWaitsForGroup = std::chrono::seconds(2);

// The requester's end of an SFTP channel: one end of a socket pair whose other end the
// connection's thread pumps into the channel. Closing it ends the channel.
class SftpStreamEnd final : public terminal::SftpSession {
 public:
  SftpStreamEnd(int fd, std::string host_key) : fd_(fd), host_key_(std::move(host_key)) {}
  SftpStreamEnd(const SftpStreamEnd&) = delete;
  SftpStreamEnd& operator=(const SftpStreamEnd&) = delete;
  ~SftpStreamEnd() override;
  // Takes the descriptor (for a stream of the SFTP core); -1 once taken.
  int release_fd();
  const std::string& host_key() const { return host_key_; }

 private:
  int fd_;
  std::string host_key_;
};

// What a request's channel could not do, as the user reads it.
std::string request_failure_text(const ssh::Error& error);
// The same in English and as the user reads it.
terminal::FailureTexts request_failure_texts(const ssh::Error& error);
// The error of a channel that could not be opened: its own kind when the server
// allows no more channels on this connection.
ssh::Error channel_open_error(ssh_session session);

struct RequestContext {
  asio::any_io_executor executor;
  std::shared_ptr<ssh::SshSession> session;
  std::string host_key;
  Clock::duration limit = std::chrono::seconds(10);
  // SFTP channels being pumped, owned by the session loop.
  std::vector<std::unique_ptr<class SftpPump>>* pumps = nullptr;
  // Background commands running now: while there are some, a channel frees in time.
  std::size_t running_background = 0;
};

// Moves bytes between an SFTP channel and our end of its socket pair, without waiting.
class SftpPump {
 public:
  SftpPump(const asio::any_io_executor& executor, std::unique_ptr<ssh::Channel> channel, int fd);
  // True once either side has ended.
  bool step();
  asio::posix::stream_descriptor& local() { return local_; }
  bool wants_local_write() const { return !to_local_.empty(); }

 private:
  std::unique_ptr<ssh::Channel> channel_;
  asio::posix::stream_descriptor local_;
  std::string to_local_;
  std::string to_channel_;
};

class Request {
 public:
  virtual ~Request() = default;
  // Advances as far as it can now; true once it has answered, or has parked.
  virtual bool step(RequestContext& context, Clock::time_point now) = 0;
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // A background command's request: it counts against kMaxBackgroundRuns until it starts.
  virtual bool background() const { return false; }
  // It met the connection's channel limit and waits, unanswered, for a channel to free.
  virtual bool parked() const { return false; }
  // Back in the queue after parking: it opens its channel again, with a fresh time limit.
  virtual void unpark() {}
  // When it must end even while it waits its turn; none when it may wait as long as it
  // takes.
  virtual std::optional<Clock::time_point> ends_by() const { return std::nullopt; }
  // Ends it unstarted when its time is up, or it was stopped, or its requester has gone;
  // true once it has.
  virtual bool give_up(Clock::time_point /*now*/) { return false; }
  // Whether give_up would end it now: a step is due without news from the connection.
  virtual bool due(Clock::time_point /*now*/) { return false; }
  // Wakes `waker` when it is stopped or its requester goes.
  virtual void watch(const std::shared_ptr<base::Waker>& /*waker*/) {}
  virtual void unwatch(const std::shared_ptr<base::Waker>& /*waker*/) {}

 protected:
  void start_clock(const RequestContext& c, Clock::time_point now) {
    if (!deadline_) deadline_ = now + c.limit;
  }
  void reset_clock() { deadline_.reset(); }
  bool expired(Clock::time_point now) const { return deadline_ && now >= *deadline_; }

 private:
  std::optional<Clock::time_point> deadline_;
};

// A command that runs on after its request has answered; the loop pumps it to its end.
// A stop sends TERM at once. The command's process group is ended as soon as the command
// has reported it; a stop that comes before the report waits for it a little.
class BackgroundRun {
 public:
  BackgroundRun(std::unique_ptr<ssh::Channel> channel, terminal::ReplySender<terminal::BackgroundExecReply> reply,
                base::Receiver<std::monostate> stop, std::size_t head_limit, std::size_t tail_limit,
                std::optional<Clock::time_point> deadline = {});
  // Reads what has come; true once it has answered (or its requester has gone).
  bool step(Clock::time_point now);
  // Due for a step without news from the connection: it was stopped, its requester went,
  // its time is up, or its stop has waited long enough for the group's report.
  bool due(Clock::time_point now);
  // When a step is due however quiet the connection: its time limit, or its stop's.
  std::optional<Clock::time_point> wake_at() const;
  // Wakes `waker` when it is stopped or its requester goes.
  void watch(const std::shared_ptr<base::Waker>& waker);
  void unwatch(const std::shared_ptr<base::Waker>& waker);
  // After a step that ended a command still running (stopped, or out of time): the command
  // that ends its process group, when it reported one.
  std::optional<std::string> stop_command() const;

 private:
  bool stop_asked();
  // Sends TERM to the session, which sshd refuses for a root login, and notes the group
  // for its stop command.
  void stop();
  // A stop's steps: true once it has answered.
  bool step_stopping(Clock::time_point now, bool readable);
  void finish(terminal::BackgroundExecReply reply);
  terminal::CommandResult result();
  std::unique_ptr<ssh::Channel> channel_;
  terminal::ReplySender<terminal::BackgroundExecReply> reply_;
  base::Receiver<std::monostate> stop_;
  ssh::OutputCapture out_;
  ssh::OutputCapture err_;
  GroupReport group_;
  bool stopped_ = false;
  // A stop that waits for the group's report waits until then at most.
  std::optional<Clock::time_point> stop_wait_;
  std::optional<Clock::time_point> deadline_;
};

std::unique_ptr<Request> make_exec_request(terminal::command::Exec exec);
// Runs `command` for its effect alone: nobody waits for its output.
std::unique_ptr<Request> make_unanswered_request(std::string command);
std::unique_ptr<Request> make_sftp_request(terminal::command::OpenSftp open);
// Hands a started command to `started` once its channel runs.
std::unique_ptr<Request> make_background_request(terminal::command::BackgroundExec exec,
                                                 std::vector<std::unique_ptr<BackgroundRun>>* started);

terminal::StreamCapture stream_capture(const ssh::OutputCapture& capture);

}  // namespace korvane::ssh_terminal
