#pragma once

// The server's side of port forwarding: its listener for a remote forward
// ("tcpip-forward", "cancel-tcpip-forward") and the "forwarded-tcpip" channels it
// opens toward us. The library queues those opens unanswered until they are taken
// here; each is accepted or refused by its taker, and refused when dropped unanswered.

#include <libssh/libssh.h>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ssh/channel/channel.h"
#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

class SshSession;

// Has the server listen on address:port and waits for its answer (the address is
// taken by value: the request outlives the caller's statement); a refusal is
// ChannelError::Refused with the request's name.
asio::awaitable<Result<void>> listen_forward(ConnectionTask& task, SshSession& session, std::string address,
                                             std::uint16_t port);
// Ends that listener and waits for the answer.
asio::awaitable<Result<void>> cancel_forward(ConnectionTask& task, SshSession& session, std::string address,
                                             std::uint16_t port);

// One "forwarded-tcpip" open of the server, held unanswered.
class ForwardedOpen {
 public:
  explicit ForwardedOpen(ssh_message message);
  ForwardedOpen(ForwardedOpen&& other) noexcept;
  ForwardedOpen(const ForwardedOpen&) = delete;
  ForwardedOpen& operator=(const ForwardedOpen&) = delete;
  ~ForwardedOpen();

  // The server's address and port that the connection came to, and where it came from.
  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  const std::string& originator() const { return originator_; }
  std::uint16_t originator_port() const { return originator_port_; }

  // Confirms the channel and takes it as a byte stream.
  Result<Channel> accept(std::shared_ptr<SshSession> session);
  // Refuses it. libssh 0.10 refuses a server's channel only as "administratively
  // prohibited" (1); the far client sees the same close whatever the code.
  void refuse();

 private:
  ssh_message message_ = nullptr;
  std::string address_;
  std::string originator_;
  std::uint16_t port_ = 0;
  std::uint16_t originator_port_ = 0;
};

// Takes what the library queued since the last call, without waiting: the
// "forwarded-tcpip" opens in their order; every other queued message gets the
// library's default refusal.
std::vector<ForwardedOpen> take_forwarded_opens(SshSession& session);

}  // namespace korvane::ssh
