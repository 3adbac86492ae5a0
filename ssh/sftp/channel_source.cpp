#include "ssh/sftp/channel_source.h"

#include <asio/this_coro.hpp>
#include <libssh/libssh.h>

#include "base/try.h"
#include "ssh/channel/bridge.h"

namespace korvane::ssh::sftp {

std::shared_ptr<SftpChannelReply> TerminalChannelSource::request_terminal_connection() {
  auto reply = std::make_shared<SftpChannelReply>();
  std::lock_guard lock(slot_->mutex);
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
    if (reply->ready()) break;
    co_await waker->wait(std::nullopt);
  }
  reply->detach(waker);
  auto value = reply->take();
  if (!value) co_return std::unexpected(Error(TerminalNotConnected{}));
  co_return std::move(*value);
}

asio::awaitable<Result<SftpChannel>> open_sftp_channel(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                                       std::string host_key) {
  ssh_channel ch = ssh_channel_new(session->raw());
  if (!ch) co_return std::unexpected(Error(SessionError::SftpRefused, session->library_error()));
  auto opened = co_await session->call(task, SSH_AGAIN, [ch] { return ssh_channel_open_session(ch); });
  if (!opened || *opened != SSH_OK) {
    Error cause = opened ? session->library_error() : opened.error();
    ssh_channel_free(ch);
    co_return std::unexpected(std::move(cause));
  }
  auto granted = co_await session->call(task, SSH_AGAIN, [ch] { return ssh_channel_request_subsystem(ch, "sftp"); });
  if (!granted || *granted != SSH_OK) {
    Error cause = granted ? Error(SessionError::SftpRefused, session->library_error()) : granted.error();
    ssh_channel_close(ch);
    ssh_channel_free(ch);
    co_return std::unexpected(std::move(cause));
  }
  KORVANE_CO_TRY(stream, bridge_channel(task.executor(), std::move(session), ch));
  co_return SftpChannel{stream.fd, std::move(stream.carrier), std::move(host_key)};
}

}  // namespace korvane::ssh::sftp
