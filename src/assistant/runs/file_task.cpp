/*
 * Reads the start of a remote file over an SFTP channel that the terminal's connection opens.
 * read_remote_text does the work in order: open the channel, resolve the path, stat the target,
 * read the prefix; the first step that fails ends it with its error. read_file_for_assistant wraps
 * it and sends either the text or a described failure as the call's one result.
 */
#include "assistant/runs/file_task.h"

#include <algorithm>
#include <utility>

#include "assistant/runs/file_path.h"
#include "assistant/runs/run_texts.h"
#include "base/executor.h"
#include "base/try.h"
#include "base/unicode.h"
#include "sftp/describe.h"
#include "ssh/sftp/channel_source.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/edit.h"
#include "ssh/sftp/errors.h"
#include "ssh/sftp/remote_path.h"
#include "ssh/sftp/start.h"
#include "ssh_terminal/terminal_sftp_slot.h"

namespace korvane::assistant {

namespace sftp = ssh::sftp;

namespace {

// The terminal's slot waits for its transport's answer: that wait goes to the shared
// executor, and the task awaits only the reply.
class TerminalSlotSource final : public sftp::SftpChannelSource {
 public:
  explicit TerminalSlotSource(std::shared_ptr<sftp::TerminalCommandSlot> slot) : slot_(std::move(slot)) {}

  asio::awaitable<ssh::Result<sftp::SftpChannel>> open_channel() override {
    auto reply = std::make_shared<sftp::SftpChannelReply>();
    // The closure owns copies of the slot and the reply, so it doesn't depend on this object still
    // being there when the executor gets to it.
    base::Executor::shared().post([slot = slot_, reply] {
      std::lock_guard lock(slot->mutex);
      // Without a sender, or when it refuses, nobody else would answer: closing the reply wakes
      // the coroutine that awaits it below.
      if (!slot->send || !slot->send(reply)) reply->close();
    });
    co_return co_await sftp::await_terminal_connection(reply);
  }

 private:
  std::shared_ptr<sftp::TerminalCommandSlot> slot_;
};

std::shared_ptr<sftp::SftpChannelSource> slot_source(std::shared_ptr<terminal::CommandHandle> connection) {
  return std::make_shared<TerminalSlotSource>(ssh_terminal::terminal_sftp_slot(std::move(connection)));
}

asio::awaitable<ssh::Result<std::string>> resolved_path(sftp::SftpClient& client, std::string path) {
  // An absolute path saves the round trip to the server for its starting folder.
  if (!path_needs_home(path)) co_return path;
  KORVANE_CO_TRY(home, co_await sftp::sftp_realpath(client, "."));
  co_return resolve_from_home(path, home);
}

asio::awaitable<ssh::Result<std::string>> read_prefix(const sftp::SharedClient& client, const std::string& path,
                                                      std::uint64_t length) {
  KORVANE_CO_TRY(handle, co_await sftp::sftp_open_read(*client, path));
  auto bytes = co_await sftp::read_file_chunks(client, handle, length, true);
  // Closed before the read's result is looked at, so that a failed read doesn't leave the handle
  // open on the server.
  auto closed = co_await sftp::sftp_close_handle(*client, handle);
  // A failed read stands; a failed close fails a good read.
  if (!bytes) co_return std::unexpected(std::move(bytes.error()));
  if (!closed) co_return std::unexpected(std::move(closed.error()));
  co_return std::string(bytes->begin(), bytes->end());
}

}  // namespace

asio::awaitable<ssh::Result<outcome::FileText>> read_remote_text(std::shared_ptr<terminal::CommandHandle> connection,
                                                                 std::string path) {
  // A path with a NUL byte goes through make_remote_path before a channel is opened, so an error
  // from it costs no traffic.
  if (path.find('\0') != std::string::npos) {
    KORVANE_CO_TRY_VOID(sftp::make_remote_path(path));
  }
  KORVANE_CO_TRY(client, co_await sftp::start_sftp_on_channel(slot_source(std::move(connection)), {}));
  KORVANE_CO_TRY(target, co_await resolved_path(*client, std::move(path)));
  KORVANE_CO_TRY(meta, co_await sftp::sftp_stat(*client, target));
  // The stat itself succeeded but found nothing, which is reported as a missing file and not as a
  // failed request.
  if (!meta) co_return std::unexpected(ssh::Error(sftp::EditError::Missing));
  if (meta->kind != sftp::FileKind::File)
    co_return std::unexpected(ssh::Error(sftp::TextOpenError{sftp::TextOpenError::Kind::NotFile}));
  // A file of 1,000,000 bytes is read up to 262,144, while the result below carries the full size,
  // so its receiver can tell that the text is cut.
  KORVANE_CO_TRY(bytes, co_await read_prefix(client, target, std::min(meta->size, kFileReadLimit)));
  // The limit counts bytes and may fall inside a multi-byte character, so the text can't be
  // assumed to be valid UTF-8.
  co_return outcome::FileText{base::utf8_lossy(bytes), meta->size};
}

asio::awaitable<void> read_file_for_assistant(FileJob job) {
  auto read = co_await read_remote_text(std::move(job.connection), std::move(job.path));
  if (read) {
    job.result.send(std::move(*read));
  } else {
    // Described at the time of the failure, on the runtime's thread. The closure may run twice, so
    // it must leave the error intact.
    job.result.send(run_failure([&] { return korvane::sftp::describe_error(read.error()); }));
  }
}

}  // namespace korvane::assistant
