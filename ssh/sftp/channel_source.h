#pragma once

// How an SFTP session gets its stream from a connection it does not own (a
// terminal's): the terminal's worker opens a session channel, has "sftp" granted
// and pumps it over one end of a socket pair; the other end comes back here with
// what keeps the pump alive and the text of the connection's host key.

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/watch.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh::sftp {

struct SftpChannel {
  int fd = -1;                    // our end of the pair; the stream takes it
  std::shared_ptr<void> carrier;  // the pump and the connection behind it
  std::string host_key;           // identifies the server's host key
};

class SftpChannelSource {
 public:
  virtual ~SftpChannelSource() = default;
  virtual asio::awaitable<Result<SftpChannel>> open_channel() = 0;
};

// The reply slot of one channel request: a channel, an error, or closed without
// either when the terminal has no connection.
using SftpChannelReply = base::OneShot<Result<SftpChannel>>;

// A terminal's command slot as the SFTP side sees it: empty (no `send`) while the
// terminal has no running transport; `send` hands the reply slot to the transport
// and is false when it has gone.
struct TerminalCommandSlot {
  std::mutex mutex;
  std::function<bool(std::shared_ptr<SftpChannelReply>)> send;
};

// Asks the terminal again on every call; keeps nothing between calls.
class TerminalChannelSource final : public SftpChannelSource {
 public:
  explicit TerminalChannelSource(std::shared_ptr<TerminalCommandSlot> slot) : slot_(std::move(slot)) {}
  asio::awaitable<Result<SftpChannel>> open_channel() override;

  // Sends the request without waiting; the reply slot is closed at once when the
  // terminal has no transport.
  std::shared_ptr<SftpChannelReply> request_terminal_connection();

 private:
  std::shared_ptr<TerminalCommandSlot> slot_;
};

// Waits for the terminal's reply; a slot closed without one is TerminalNotConnected.
asio::awaitable<Result<SftpChannel>> await_terminal_connection(std::shared_ptr<SftpChannelReply> reply);

}  // namespace korvane::ssh::sftp
