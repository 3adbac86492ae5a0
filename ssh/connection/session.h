#pragma once

// One SSH session on libssh in non-blocking mode over a socket our own code opened,
// its handshake with the host-key check, and its set-up up to an authenticated user.

#include <libssh/libssh.h>
#include <sys/types.h>

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/route.h"
#include "ssh/connection/client_config.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/connection/known_hosts.h"
#include "ssh/connection/timed_step.h"
#include "ssh/prompt.h"

namespace korvane::ssh {

class SshSession {
 public:
  // Takes ownership of the connected socket `fd`.
  static Result<std::shared_ptr<SshSession>> create(const asio::any_io_executor& executor, int fd,
                                                    const ConnectPlan& plan, const ClientConfig& config);
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;
  ~SshSession();

  ssh_session raw() const { return session_; }
  asio::posix::stream_descriptor& descriptor() { return *fd_; }
  // Keeps what carries this session's stream (a jump chain) alive with it.
  void hold(std::shared_ptr<void> carrier) { carrier_ = std::move(carrier); }

  // Calls a non-blocking library function until it returns something other than
  // `again`, waiting for the socket in between.
  template <class F>
  asio::awaitable<Result<int>> call(ConnectionTask& task, int again, F f) {
    for (;;) {
      int rc = f();
      note_handled();
      if (rc != again) co_return rc;
      auto wake = co_await wait_io(task);
      if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
      if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
    }
  }
  asio::awaitable<ConnectionTask::Wake> wait_io(ConnectionTask& task);

  // The library's last error, with a failed negotiation read into its lists.
  Error library_error() const;

  // Handles whatever the socket has brought and sends what the session holds, without
  // waiting. A channel's own read calls stop taking in packets once the peer sent end
  // of file, but the exit report and the close come after it. False when the library
  // could not poll.
  bool handle_incoming();

  // From now on the server's channel opens and requests wait in the library's queue for
  // take_forwarded_opens; until then each gets the library's refusal at once.
  void take_server_opens();

  // Packets that one caller's library call takes off the socket may be what another
  // coroutine waits for (its channel's open confirmation, a request's answer, a window
  // adjustment, its data); the socket then stays quiet for that waiter. So every
  // library call on this session is followed by note_handled(), and every wait also
  // watches `handled_since()` of the moment it starts.
  void note_handled();
  // The reactor reports new bytes only, and the library reads a few KiB per call, so a
  // wait first takes in what is left on the socket: true when that handled packets (or
  // could not take in all of it), and the waiter looks again instead of sleeping.
  bool take_in_unread();
  class HandledSince final : public base::WaitSource {
   public:
    explicit HandledSince(SshSession& session) : session_(&session), seen_(session.received_.in_packets) {}
    bool ready() override { return session_->received_.in_packets != seen_; }
    void attach(const std::shared_ptr<base::Waker>& w) override { session_->handled_wakers_.add(w); }
    void detach(const std::shared_ptr<base::Waker>& w) override { session_->handled_wakers_.remove(w); }

   private:
    SshSession* session_;
    std::uint64_t seen_;
  };
  HandledSince handled_since() { return HandledSince(*this); }

 private:
  SshSession(ssh_session session, std::unique_ptr<asio::posix::stream_descriptor> fd, int library_fd);
  enum class Polled : std::uint8_t { Failed, Drained, MoreLeft };
  // Polls the socket up to `most` times without waiting, and stops once a poll finds
  // it quiet.
  Polled poll_rounds(int most);
  ssh_session session_;
  ssh_counter_struct received_{};  // the library counts what it handles here
  std::uint64_t announced_ = 0;
  base::detail::WakerList handled_wakers_;
  std::unique_ptr<asio::posix::stream_descriptor> fd_;
  int library_fd_ = -1;            // the library's copy of the socket, which it may close itself
  ino_t socket_inode_ = 0;         // tells that copy from a later socket with its number
  std::shared_ptr<void> carrier_;  // released after the session is freed
};

using net::RouteStream;

struct FingerprintSlot {
  std::mutex mutex;
  std::string text;
};

// What the host-key check of one session works with.
struct SessionHandler {
  std::string host;
  std::filesystem::path known_hosts_path;
  std::optional<std::string> jump_host;
  KnownHostsLock known_hosts_lock;
  std::shared_ptr<Prompter> prompter;
  std::shared_ptr<FingerprintSlot> fingerprint_slot;
  std::uint16_t port = 0;
};

// Checks the server's key against the known hosts and asks about an unknown or
// changed one: true trusted, false not trusted, or the check's error.
asio::awaitable<Result<bool>> check_server_key(ConnectionTask& task, SessionHandler& handler, const PublicKey& key);

// The library's handshake over `fd` and the host-key check.
asio::awaitable<Result<std::shared_ptr<SshSession>>> run_handshake(ConnectionTask& task, SessionHandler& handler,
                                                                   const ConnectPlan& plan, RouteStream stream);

struct ConnectedSession {
  std::shared_ptr<SshSession> session;
  std::string fingerprint;
};

// Turns an opened stream into an authenticated session: the handshake as a timed
// step, then the login without a time limit.
asio::awaitable<Result<ConnectedSession>> establish_session(ConnectionTask& task, RouteStream stream,
                                                            const ConnectRequest& request, const ConnectPlan& plan,
                                                            std::shared_ptr<keychain::SecretSource> secrets,
                                                            Duration handshake_limit,
                                                            std::optional<std::string> jump_host);

}  // namespace korvane::ssh
