/*
 * Asks a terminal's transport for an SFTP channel through a shared command slot and turns its
 * one-shot reply into a channel or an error.
 */
#include "ssh/sftp/channel_source.h"

#include <asio/this_coro.hpp>

namespace korvane::ssh::sftp {

std::shared_ptr<SftpChannelReply> TerminalChannelSource::request_terminal_connection() {
  auto reply = std::make_shared<SftpChannelReply>();
  std::lock_guard lock(slot_->mutex);
  // The mutex stays held during the call, so `send` must not lock this slot again.
  if (!slot_->send || !slot_->send(reply)) reply->close();
  return reply;
}

asio::awaitable<Result<SftpChannel>> TerminalChannelSource::open_channel() {
  co_return co_await await_terminal_connection(request_terminal_connection());
}

asio::awaitable<Result<SftpChannel>> await_terminal_connection(std::shared_ptr<SftpChannelReply> reply) {
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  reply->attach(waker);
  while (!reply->ready()) {
    waker->reset();
    // Checked again after the reset, which could otherwise wipe the wake-up of a reply that has
    // just come.
    if (reply->ready()) break;
    co_await waker->wait(std::nullopt);
  }
  reply->detach(waker);
  auto value = reply->take();
  if (!value) co_return std::unexpected(Error(TerminalNotConnected{}));
  co_return std::move(*value);
}

}  // namespace korvane::ssh::sftp
