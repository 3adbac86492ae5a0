#pragma once

// The stop flag and question line of a worker's transfer batches: every request
// of a batch races the flag, so that Stop ends a batch at once with Cancelled,
// and a pipeline can ask the user about one item and wait for the answer.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/watch.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/events.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/race.h"

namespace korvane::ssh::sftp {

struct TransferAnswer {
  std::uint64_t id = 0;
  std::uint8_t apply_to_all = 0;
  std::uint8_t choice = 0;  // 2 stops the transfer
};

// The answers line, capacity one. Both ends are used from the worker's runtime.
class TransferAnswers {
 public:
  // Waits while an answer is queued.
  asio::awaitable<void> send(TransferAnswer answer);
  // The next answer; nullopt when the wait was cancelled.
  asio::awaitable<std::optional<TransferAnswer>> receive();

 private:
  std::optional<TransferAnswer> slot_;
  std::vector<std::shared_ptr<base::Waker>> waiting_;
  void wake_all();
};

struct TransferControl {
  SftpEvents events;
  base::WatchReceiver<bool> stop;  // true: stop; the worker holds the sender
  std::shared_ptr<TransferAnswers> answers;
};

// Reads the flag once, without marking anything as seen.
Result<void> check_stopped(const TransferControl& control);

// Starts `request` unless stopped, and returns its own result or Cancelled when
// the flag turns true (or its sender goes) first. `request` must own its inputs.
template <class T>
asio::awaitable<Result<T>> run_controlled(const TransferControl& control, asio::awaitable<Result<T>> request) {
  if (auto stopped = check_stopped(control); !stopped) co_return std::unexpected(stopped.error());
  auto flag = control.stop;
  auto r = co_await race_stop(std::move(request), flag, [&flag] { return flag.borrow_and_update() || flag.changed(); });
  if (!r) co_return std::unexpected(Error(Cancelled{}));
  co_return std::move(*r);
}

// Asks about `path` and waits for the answer with this question's number: its
// (apply_to_all, choice), or Cancelled, EventsClosed, or the closed line's error.
asio::awaitable<Result<std::pair<std::uint8_t, std::uint8_t>>> ask_transfer_question(const TransferControl& control,
                                                                                     std::string path, Error detail,
                                                                                     std::uint8_t kind);

asio::awaitable<Result<std::optional<FileMetadata>>> controlled_stat(const TransferControl& c, SharedClient client,
                                                                     std::string path);
asio::awaitable<Result<std::optional<FileMetadata>>> controlled_lstat(const TransferControl& c, SharedClient client,
                                                                      std::string path);
asio::awaitable<Result<std::vector<RemoteEntry>>> controlled_read_dir(const TransferControl& c, SharedClient client,
                                                                      std::string path);
asio::awaitable<Result<ListedEntries>> controlled_list_entries(const TransferControl& c, SharedClient client,
                                                               std::string path, ListLimit limit);
asio::awaitable<Result<std::string>> controlled_realpath(const TransferControl& c, SharedClient client,
                                                         std::string path);
asio::awaitable<Result<SftpHandle>> controlled_create_truncate(const TransferControl& c, SharedClient client,
                                                               std::string path);
asio::awaitable<Result<SftpHandle>> controlled_open_write(const TransferControl& c, SharedClient client,
                                                          std::string path, bool exclusive);
asio::awaitable<Result<std::string>> controlled_read_link(const TransferControl& c, SharedClient client,
                                                          std::string path);
asio::awaitable<Result<void>> controlled_set_permissions(const TransferControl& c, SharedClient client,
                                                         std::string path, std::optional<std::uint32_t> permissions,
                                                         std::optional<std::uint32_t> modified);
asio::awaitable<Result<void>> controlled_mkdir(const TransferControl& c, SharedClient client, std::string path);
asio::awaitable<Result<void>> controlled_remove(const TransferControl& c, SharedClient client, std::string path);
asio::awaitable<Result<void>> controlled_rename(const TransferControl& c, SharedClient client, std::string from,
                                                std::string to);
asio::awaitable<Result<void>> controlled_symlink(const TransferControl& c, SharedClient client, std::string target,
                                                 std::string link);

}  // namespace korvane::ssh::sftp
