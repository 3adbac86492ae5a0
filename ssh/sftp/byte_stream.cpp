/*
 * Carries an SFTP session's bytes over one descriptor, or a pair of them, in non-blocking mode, so
 * a coroutine waits in the executor and no thread is held up. Reads go straight through asio.
 * Writes try send() first, await writability when the kernel has no room, and leave a descriptor
 * that is no socket to asio's own write. Closing, by call or by destruction, ends both directions.
 */
#include "ssh/sftp/byte_stream.h"

#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <sys/socket.h>

#include <cerrno>

namespace korvane::ssh::sftp {

SocketStream::SocketStream(const asio::any_io_executor& executor, int read_fd, int write_fd,
                           std::shared_ptr<void> carrier)
    : reader_(executor, read_fd), carrier_(std::move(carrier)) {
  reader_.non_blocking(true);
  // With one descriptor for both directions writer_ stays null: a second stream_descriptor over
  // the same number would register it and close it twice.
  if (write_fd != read_fd) {
    writer_ = std::make_unique<asio::posix::stream_descriptor>(executor, write_fd);
    writer_->non_blocking(true);
  }
}

SocketStream::~SocketStream() {
  close();
}

asio::awaitable<Result<std::size_t>> SocketStream::read_some(std::span<std::uint8_t> buffer) {
  std::error_code ec;
  std::size_t n = co_await reader_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                                   asio::redirect_error(asio::use_awaitable, ec));
  // asio reports the end of the stream as an error, while callers of a ByteStream expect a count
  // of 0.
  if (ec == asio::error::eof) co_return 0;
  if (ec) co_return std::unexpected(io_error(ec.value(), "read"));
  co_return n;
}

asio::awaitable<Result<void>> SocketStream::write_all(std::span<const std::uint8_t> bytes) {
  auto& fd = writer_ ? *writer_ : reader_;
  // send(MSG_NOSIGNAL): a peer that closed its end is an error here, never a
  // SIGPIPE that ends the program. Pipes (a proxy command's) fall back to write.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd.native_handle(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The first send() already tells a pipe from a socket, so `done` is still 0 here and the
    // fallback below writes everything.
    if (n < 0 && errno == ENOTSOCK) break;
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) co_return std::unexpected(io_error(errno, "write"));
    std::error_code ec;
    // No room in the kernel buffer: wait, then go on from `done`, so bytes already sent are not
    // repeated.
    co_await fd.async_wait(asio::posix::stream_descriptor::wait_write, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(io_error(ec.value(), "write"));
  }
  if (done == bytes.size()) co_return Result<void>{};
  std::error_code ec;
  co_await asio::async_write(fd, asio::buffer(bytes.data() + done, bytes.size() - done),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(io_error(ec.value(), "write"));
  co_return Result<void>{};
}

void SocketStream::close() {
  std::error_code ignored;
  if (reader_.is_open()) reader_.close(ignored);
  if (writer_ && writer_->is_open()) writer_->close(ignored);
}

}  // namespace korvane::ssh::sftp
