#pragma once

// A session channel of the terminal's connection, read without blocking by whoever
// owns it on the connection's thread. Data stays in libssh's buffers until it is read,
// so a channel that is not read holds the server back by its window, not our memory.
// The exit report and the close arrive through callbacks while any channel reads.

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::ssh {

class ChannelHandle {
 public:
  explicit ChannelHandle(ssh_session session);
  ChannelHandle(const ChannelHandle&) = delete;
  ChannelHandle& operator=(const ChannelHandle&) = delete;
  ~ChannelHandle();

  ssh_channel raw() const { return channel_; }
  // Hands the channel over (to a pump); this handle forgets it.
  ssh_channel release();

  // The server closed it; a dead connection is not a close.
  bool closed() const { return closed_; }
  const std::optional<std::uint32_t>& exit_status() const { return exit_status_; }
  const std::optional<std::string>& exit_signal() const { return exit_signal_; }
  bool exit_reported() const { return exit_status_ || exit_signal_; }

 private:
  static void on_exit_status(ssh_session, ssh_channel, int status, void* self);
  static void on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*, void* self);
  static void on_close(ssh_session, ssh_channel, void* self);

  ssh_channel channel_;
  ssh_channel_callbacks_struct callbacks_{};
  bool closed_ = false;
  std::optional<std::uint32_t> exit_status_;
  std::optional<std::string> exit_signal_;
};

// The signal's name as a terminal reports it: the common names as they are, any
// other name N as Custom("N").
std::string exit_signal_label(std::string_view name);

}  // namespace korvane::ssh
