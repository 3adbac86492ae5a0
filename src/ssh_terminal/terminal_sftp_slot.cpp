#include "ssh_terminal/terminal_sftp_slot.h"

#include <chrono>

#include "ssh_terminal/requests.h"
#include "terminal/transport.h"

namespace korvane::ssh_terminal {

namespace {

// A transport answers an open at once or drops the command, which closes the reply; the
// bound only keeps a wedged connection from holding its waiting thread for good.
constexpr auto kChannelWait = std::chrono::seconds(20);

}  // namespace

std::shared_ptr<ssh::sftp::TerminalCommandSlot> terminal_sftp_slot(std::shared_ptr<terminal::CommandHandle> handle) {
  auto slot = std::make_shared<ssh::sftp::TerminalCommandSlot>();
  // Runs on a thread that has nothing else to do until its channel stands (the explorer's
  // worker, a background job of the assistant's file read): it waits there for the answer.
  slot->send = [handle = std::move(handle)](std::shared_ptr<ssh::sftp::SftpChannelReply> reply) {
    auto [tx, rx] = terminal::make_reply<terminal::SftpReply>();
    if (!handle->send(terminal::command::OpenSftp{std::move(tx)})) return false;
    auto got = rx.recv_until(std::chrono::steady_clock::now() + kChannelWait);
    if (!got) {
      reply->close();
      return true;
    }
    if (!*got) {
      ssh::LibraryError failed;
      failed.text = got->error();
      (void)reply->send(std::unexpected(ssh::Error(std::move(failed))));
      return true;
    }
    auto stream = std::dynamic_pointer_cast<ssh_terminal::SftpStreamEnd>(**got);
    if (!stream) {
      reply->close();
      return true;
    }
    const int fd = stream->release_fd();
    std::string key = stream->host_key();
    (void)reply->send(ssh::sftp::SftpChannel{fd, std::move(stream), std::move(key)});
    return true;
  };
  return slot;
}

}  // namespace korvane::ssh_terminal
