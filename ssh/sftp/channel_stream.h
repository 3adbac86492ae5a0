#pragma once

// The byte stream of an SFTP session on an SSH channel of its own connection.

#include <memory>

#include "ssh/channel/channel.h"
#include "ssh/prompt.h"
#include "ssh/sftp/byte_stream.h"

namespace korvane::ssh::sftp {

// Reads pass over standard-error bytes; close() ends a waiting read or write at
// once, and dropping the stream releases the channel.
class ChannelByteStream final : public ByteStream {
 public:
  ChannelByteStream(const asio::any_io_executor& executor, Channel channel);
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override;
  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> bytes) override;
  void close() override;

 private:
  base::CancelSender cancel_{false};
  std::shared_ptr<Prompter> quiet_;
  ConnectionTask read_task_, write_task_;  // one per side: each side may wait at once
  Channel channel_;
};

// A session channel on `session` with the "sftp" subsystem granted, as a stream.
asio::awaitable<Result<std::unique_ptr<ByteStream>>> open_sftp_stream(ConnectionTask& task,
                                                                      std::shared_ptr<SshSession> session);

}  // namespace korvane::ssh::sftp
