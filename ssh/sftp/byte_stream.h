#pragma once

// The byte stream that an SFTP session speaks over: a socket (one end of a socket
// pair pumped by a terminal's connection, or a child's pipe in tests) or an SSH
// channel of the session's own connection. One reader and one writer at a time.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ssh/error.h"

namespace korvane::ssh::sftp {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Some bytes into `buffer`; 0 at the end of the stream.
  virtual asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) = 0;
  // All of `bytes`, or the failure.
  virtual asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> bytes) = 0;
  // Ends the stream in both directions; waiting reads and writes fail.
  virtual void close() = 0;
};

// A stream over a connected descriptor (a socket, or a pair of pipes) that it takes
// over. `carrier`, whatever pumps the other end, lives as long as the stream.
class SocketStream final : public ByteStream {
 public:
  SocketStream(const asio::any_io_executor& executor, int read_fd, int write_fd, std::shared_ptr<void> carrier = {});
  ~SocketStream() override;

  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override;
  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> bytes) override;
  void close() override;

 private:
  asio::posix::stream_descriptor reader_;
  std::unique_ptr<asio::posix::stream_descriptor> writer_;  // absent when one descriptor does both
  std::shared_ptr<void> carrier_;
};

}  // namespace korvane::ssh::sftp
