#pragma once

// One SSH channel of a connection, driven from the connection's single-threaded
// Asio runtime: a session channel for a command, a shell or a subsystem, or a
// forwarding channel, read and written as a byte stream.
//
// Contract
// - A "direct-tcpip" open given up at a time limit is still pending in the library:
//   an owner that keeps the channel (`forward_to`) can look for the late answer with
//   `try_finish_forward_open`, and dropping the channel once opened closes it.
// - The session's disconnect frees every channel of the library: channels go before it.
// - Every operation runs on the connection's runtime thread and takes the
//   connection's `ConnectionTask`. Between non-blocking library calls it waits for
//   the session's socket (readable, and writable while the session has bytes to
//   send). It ends with `cancelled_error()` when the owner cancels or Asio cancels
//   the awaiting coroutine (so an operation can be raced against other work with
//   awaitable operators), and with `timeout_error()` when a limit that the caller
//   set with `run_time_limited` runs out. The channel sets no limit of its own.
// - At most one read-side operation (`read`, `wait_closed`) and one write-side
//   operation (the requests, `write`, `send_eof`) are pending at a time;
//   the two sides may be pending together, from two coroutines. A task's time
//   limits nest within one coroutine, so coroutines that set limits at the same
//   time each take a task of their own (tasks may share the connection's
//   prompter). Any number of channels may share a session: each waits on
//   descriptors of its own, so packets that another channel's call takes in
//   still wake it.
// - `read` gives the next bytes of either stream, standard output first when both
//   have some; 0 bytes means both streams ended (the peer's end of file, or the
//   peer closed the channel). Bytes stay in the library until read, so a reader that falls
//   behind holds the server back by the channel's window, not by our memory; a
//   read with megabytes of room widens that window to the room, so that a long
//   link is not held to the library's own (about 1.25 MB per round trip). A
//   plain byte stream over a channel (SFTP, forwarding) is `read` with the
//   standard-error bytes passed over, `write` and `send_eof`.
// - `write` returns once every byte is taken by the session and the session's own
//   send buffer has reached the socket; it waits while the peer's window is shut.
//   Writing after `send_eof`, or once the peer closed the channel, fails
//   with `ChannelError::Closed`.
// - `exec`, `request_pty`, `shell` and `subsystem` wait for the server's answer; a
//   refusal is `ChannelError::Refused` with the request's name. `try_change_window` and
//   `try_send_signal` want no answer.
// - The exit report (status or signal; a later one replaces an earlier one), the
//   peer's end of file and its close are noted as the session handles the
//   channel's messages, whoever drives it. `wait_closed`, once `read` gave 0,
//   drives the session until the peer closes the channel, which is how the report
//   that follows the end of file is seen.
// - The `try_` forms are for an owner that runs a loop of its own on the runtime
//   thread and waits on the session's socket itself: each makes one library call
//   and never waits. A request gives false while the server's answer is still to
//   come (call it again after the socket woke); `try_read` gives nothing while no
//   bytes are there. Their errors and refusals are those of the waiting forms.
// - Destroying a channel releases it at once: the close is queued without
//   waiting, and the session delivers it as it is driven (the polite end of the
//   session does). A channel keeps its session alive.

#include <libssh/libssh.h>

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

class SshSession;

struct ExitStatus {
  std::uint32_t code = 0;
  bool operator==(const ExitStatus&) const = default;
};
struct ExitSignal {
  std::string name;  // as the server sent it, e.g. "TERM"
  bool operator==(const ExitSignal&) const = default;
};
using CommandOutcome = std::variant<ExitStatus, ExitSignal>;

enum class ChannelStream : std::uint8_t { Output, Error };

// What one read gave: `size` bytes of `stream`; 0 bytes when both streams ended.
struct ChannelRead {
  ChannelStream stream = ChannelStream::Output;
  std::size_t size = 0;
};

// The reason code of a server's refusal of a "direct-tcpip" open (RFC 4254: 1
// prohibited, 2 connect failed, 3 unknown type, 4 resource shortage), read from the
// failure of `forward_to`; 0 for any other failure.
std::uint32_t open_refusal_reason(const Error& error);

class Channel {
 public:
  // A session channel, for a command, a shell or a subsystem.
  static asio::awaitable<Result<Channel>> open_session(ConnectionTask& task, std::shared_ptr<SshSession> session);
  // Opens this channel, made by `create`, as "direct-tcpip" to host:port as seen from
  // the server, announced as coming from originator:originator_port. A refusal by the
  // server is OpenFailed with its reason code.
  asio::awaitable<Result<void>> forward_to(ConnectionTask& task, const std::string& host, std::uint16_t port,
                                           const std::string& originator, std::uint16_t originator_port);
  // A channel not yet open, for `try_open` or `forward_to`.
  static Result<Channel> create(std::shared_ptr<SshSession> session);
  // Takes a channel that is already open; it is released even when this fails.
  static Result<Channel> adopt(std::shared_ptr<SshSession> session, ssh_channel opened);

  Channel(Channel&&) noexcept;
  Channel& operator=(Channel&&) noexcept;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel();

  asio::awaitable<Result<void>> exec(ConnectionTask& task, const std::string& command);
  asio::awaitable<Result<void>> request_pty(ConnectionTask& task, const std::string& terminal, std::uint32_t columns,
                                            std::uint32_t rows);
  asio::awaitable<Result<void>> shell(ConnectionTask& task);
  asio::awaitable<Result<void>> subsystem(ConnectionTask& task, const std::string& name);

  // `into` must not be empty.
  asio::awaitable<Result<ChannelRead>> read(ConnectionTask& task, std::span<char> into);
  asio::awaitable<Result<void>> write(ConnectionTask& task, std::string_view bytes);
  asio::awaitable<Result<void>> send_eof(ConnectionTask& task);
  asio::awaitable<Result<void>> wait_closed(ConnectionTask& task);

  Result<bool> try_open();
  // One more look at a "direct-tcpip" open that `forward_to` left waiting (it was
  // given up): true once the server answered either way.
  bool try_finish_forward_open();
  Result<bool> try_exec(const std::string& command);
  Result<bool> try_subsystem(const std::string& name);
  // Nothing while no bytes are there; 0 bytes once both streams ended.
  Result<std::optional<ChannelRead>> try_read(std::span<char> into);
  // How many bytes the session took: 0 while the peer's window is shut.
  Result<std::size_t> try_write(std::string_view bytes);
  Result<void> try_change_window(std::uint32_t columns, std::uint32_t rows);
  // `name` without "SIG", e.g. "TERM".
  Result<void> try_send_signal(const std::string& name);
  Result<void> try_send_eof();

  // What the channel's messages said so far.
  const std::optional<CommandOutcome>& exit() const;
  bool peer_eof() const;
  bool peer_closed() const;

  struct State;  // channel.cpp

 private:
  explicit Channel(std::unique_ptr<State> state);
  asio::awaitable<Result<void>> wait(ConnectionTask& task, bool write_side, base::WaitSource* also = nullptr);
  asio::awaitable<Result<void>> flush(ConnectionTask& task);
  template <class F>
  asio::awaitable<Result<int>> call(ConnectionTask& task, F f);
  template <class F>
  asio::awaitable<Result<void>> answered(ConnectionTask& task, const char* name, F f);
  Error failed() const;
  Result<bool> answer_now(int rc, const char* name) const;

  std::unique_ptr<State> state_;
};

}  // namespace korvane::ssh
