#include "ssh/channel/forwarding.h"

#include <libssh/server.h>

#include <utility>

#include "ssh/connection/session.h"

namespace korvane::ssh {
namespace {

asio::awaitable<Result<void>> global_request(ConnectionTask& task, SshSession& session, const char* name, bool listen,
                                             std::string address, std::uint16_t port) {
  ssh_session raw = session.raw();
  const char* a = address.c_str();
  // The library keeps one global request pending at a time and finishes it when called
  // again, so the call repeats until the answer came.
  auto rc = co_await session.call(task, SSH_AGAIN, [raw, a, port, listen] {
    return listen ? ssh_channel_listen_forward(raw, a, port, nullptr) : ssh_channel_cancel_forward(raw, a, port);
  });
  if (!rc) co_return std::unexpected(rc.error());
  if (*rc == SSH_OK) co_return Result<void>{};
  if (ssh_get_error_code(raw) == SSH_REQUEST_DENIED)
    co_return std::unexpected(Error(ChannelError{ChannelError::Kind::Refused, name}));
  co_return std::unexpected(Error(ChannelError{ChannelError::Kind::Failed}, session.library_error()));
}

std::string text_or_empty(const char* text) {
  return text ? std::string(text) : std::string();
}

std::uint16_t port_of(int port) {
  return port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

}  // namespace

asio::awaitable<Result<void>> listen_forward(ConnectionTask& task, SshSession& session, std::string address,
                                             std::uint16_t port) {
  // The connections to come are this session's to take.
  session.take_server_opens();
  co_return co_await global_request(task, session, "tcpip-forward", true, address, port);
}

asio::awaitable<Result<void>> cancel_forward(ConnectionTask& task, SshSession& session, std::string address,
                                             std::uint16_t port) {
  co_return co_await global_request(task, session, "cancel-tcpip-forward", false, address, port);
}

ForwardedOpen::ForwardedOpen(ssh_message message)
    : message_(message),
      address_(text_or_empty(ssh_message_channel_request_open_destination(message))),
      originator_(text_or_empty(ssh_message_channel_request_open_originator(message))),
      port_(port_of(ssh_message_channel_request_open_destination_port(message))),
      originator_port_(port_of(ssh_message_channel_request_open_originator_port(message))) {}

ForwardedOpen::ForwardedOpen(ForwardedOpen&& other) noexcept
    : message_(std::exchange(other.message_, nullptr)),
      address_(std::move(other.address_)),
      originator_(std::move(other.originator_)),
      port_(other.port_),
      originator_port_(other.originator_port_) {}

ForwardedOpen::~ForwardedOpen() {
  refuse();
}

Result<Channel> ForwardedOpen::accept(std::shared_ptr<SshSession> session) {
  if (!message_) return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}));
  ssh_channel opened = ssh_message_channel_request_open_reply_accept(message_);
  ssh_message_free(std::exchange(message_, nullptr));
  session->note_handled();
  if (!opened) return std::unexpected(Error(ChannelError{ChannelError::Kind::OpenFailed}, session->library_error()));
  return Channel::adopt(std::move(session), opened);
}

void ForwardedOpen::refuse() {
  if (!message_) return;
  ssh_message_reply_default(message_);
  ssh_message_free(std::exchange(message_, nullptr));
}

std::vector<ForwardedOpen> take_forwarded_opens(SshSession& session) {
  std::vector<ForwardedOpen> out;
  // Non-blocking session: this looks at what is queued and at the socket, never waits.
  while (ssh_message message = ssh_message_get(session.raw())) {
    if (ssh_message_type(message) == SSH_REQUEST_CHANNEL_OPEN &&
        ssh_message_subtype(message) == SSH_CHANNEL_FORWARDED_TCPIP) {
      out.emplace_back(message);
      continue;
    }
    ssh_message_reply_default(message);
    ssh_message_free(message);
  }
  session.note_handled();
  return out;
}

}  // namespace korvane::ssh
