/*
 * Runs the SFTP requests of a transfer, and its questions to the user, so that they can be given
 * up midway. Each controlled call moves its arguments into a small coroutine that owns them and
 * passes that to `run_controlled` together with the transfer's control. A question takes a fresh
 * id, goes out as an event, and then waits on a mailbox with a single slot until the answer with
 * the same id arrives. Stopping the transfer and choosing to cancel in a question both reach the
 * caller as `Cancelled`.
 */
#include "ssh/sftp/control.h"

#include <asio/this_coro.hpp>

#include <atomic>

#include "ssh/sftp/operations.h"

namespace korvane::ssh::sftp {
namespace {

// Shared by all transfers, so no two questions get the same id; atomic because transfers may ask
// from different threads.
std::atomic<std::uint64_t> next_question{1};

// The request bodies own their client and texts, so that an abandoned request
// never reaches into its caller's frame.
asio::awaitable<Result<std::optional<FileMetadata>>> stat_owned(SharedClient c, std::string p) {
  // `sftp_stat` takes both by reference. They are parameters by value here, so they live in this
  // coroutine's frame until the request completes; the same holds for the bodies below.
  co_return co_await sftp_stat(*c, p);
}
asio::awaitable<Result<std::optional<FileMetadata>>> lstat_owned(SharedClient c, std::string p) {
  co_return co_await sftp_lstat(*c, p);
}
asio::awaitable<Result<std::vector<RemoteEntry>>> read_dir_owned(SharedClient c, std::string p) {
  co_return co_await sftp_read_dir(*c, p);
}
asio::awaitable<Result<ListedEntries>> list_entries_owned(SharedClient c, std::string p, ListLimit limit) {
  co_return co_await sftp_list_entries(*c, p, limit);
}
asio::awaitable<Result<std::string>> realpath_owned(SharedClient c, std::string p) {
  co_return co_await sftp_realpath(*c, p);
}
asio::awaitable<Result<SftpHandle>> create_truncate_owned(SharedClient c, std::string p) {
  co_return co_await sftp_create_truncate(*c, p);
}
asio::awaitable<Result<SftpHandle>> open_write_owned(SharedClient c, std::string p, bool exclusive) {
  co_return co_await sftp_open_write(*c, p, exclusive);
}
asio::awaitable<Result<std::string>> read_link_owned(SharedClient c, std::string p) {
  co_return co_await sftp_readlink(*c, p);
}
asio::awaitable<Result<void>> set_permissions_owned(SharedClient c, std::string p, std::optional<std::uint32_t> perm,
                                                    std::optional<std::uint32_t> mtime) {
  co_return co_await sftp_set_permissions(*c, p, perm, mtime);
}
asio::awaitable<Result<void>> mkdir_owned(SharedClient c, std::string p) {
  co_return co_await sftp_mkdir(*c, p);
}
asio::awaitable<Result<void>> remove_owned(SharedClient c, std::string p) {
  co_return co_await sftp_remove(*c, p);
}
asio::awaitable<Result<void>> rename_owned(SharedClient c, std::string a, std::string b) {
  co_return co_await sftp_rename(*c, a, b);
}
asio::awaitable<Result<void>> symlink_owned(SharedClient c, std::string t, std::string l) {
  // Both are strings, so the compiler wouldn't notice a swap: the target goes first.
  co_return co_await sftp_symlink(*c, t, l);
}

// Holds the mailbox by shared pointer, so it outlives an asker that has gone. Receiving takes an
// answer out even if its id doesn't match: a wait for 7 that gets 5 drops it and waits on. For
// that reason only one question at a time may wait on a mailbox.
asio::awaitable<Result<TransferAnswer>> wait_for_answer(std::shared_ptr<TransferAnswers> answers, std::uint64_t id) {
  for (;;) {
    auto next = co_await answers->receive();
    // Empty means that the wait was cancelled, not that an answer was blank.
    if (!next) co_return std::unexpected(Error(SftpLibraryError{SftpLibraryError::Kind::Unexpected, "sender dropped"}));
    // An answer to an earlier question whose wait has ended belongs to nobody.
    if (next->id == id) co_return *next;
  }
}

}  // namespace

// Senders waiting for an empty slot and receivers waiting for a full one share this list, so
// waking just one could pick the wrong side. Those woken check the slot again. The loop relies on
// `wake` not resuming a waiter on the spot, since a resumed waiter erases itself from `waiting_`.
void TransferAnswers::wake_all() {
  for (auto& w : waiting_) w->wake();
}

asio::awaitable<void> TransferAnswers::send(TransferAnswer answer) {
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  // A loop, not an if: another sender may have filled the slot between the wake and the
  // resumption.
  while (slot_) {
    waiting_.push_back(waker);
    waker->reset();
    co_await waker->wait(std::nullopt);
    std::erase(waiting_, waker);
  }
  // Filled before the wake, or a receiver could look, find nothing and go back to waiting.
  slot_ = answer;
  wake_all();
}

// Takes the answer out of the slot, or returns nullopt if the wait was cancelled. An answer sent
// before anyone waits stays in the slot and is returned without suspending.
asio::awaitable<std::optional<TransferAnswer>> TransferAnswers::receive() {
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  while (!slot_) {
    waiting_.push_back(waker);
    waker->reset();
    co_await waker->wait(std::nullopt);
    std::erase(waiting_, waker);
    // A wait that its caller gave up must not take the next question's answer.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none)
      co_return std::nullopt;
  }
  // Emptying the slot comes before the wake, because a blocked sender goes on only when it finds
  // the slot free.
  auto out = std::exchange(slot_, std::nullopt);
  wake_all();
  co_return out;
}

// Looks at the stop flag as it is now and never waits, so it can stand between any two steps of a
// transfer.
Result<void> check_stopped(const TransferControl& control) {
  if (control.stop.borrow()) return std::unexpected(Error(Cancelled{}));
  return {};
}

// Returns `apply_to_all` first and `choice` second: an answer with choice 1 and apply_to_all 0
// gives {0, 1}. `control` is held by reference and must live until this completes.
asio::awaitable<Result<std::pair<std::uint8_t, std::uint8_t>>> ask_transfer_question(const TransferControl& control,
                                                                                     std::string path, Error detail,
                                                                                     std::uint8_t kind) {
  // A transfer that was already stopped must not put a question in front of the user.
  if (auto stopped = check_stopped(control); !stopped) co_return std::unexpected(stopped.error());
  const std::uint64_t id = next_question.fetch_add(1);
  // If the event can't be delivered, nobody will see the question, and waiting for its answer
  // could go on until the transfer is stopped.
  if (auto sent = emit_sftp_event(control.events, TransferQuestion{std::move(path), std::move(detail), id, kind});
      !sent)
    co_return std::unexpected(sent.error());
  auto answer = co_await run_controlled(control, wait_for_answer(control.answers, id));
  if (!answer) co_return std::unexpected(answer.error());
  // Choice 2 never reaches the caller as a value; it takes the same path as a stop.
  if (answer->choice == 2) co_return std::unexpected(Error(Cancelled{}));
  co_return std::pair{answer->apply_to_all, answer->choice};
}

// The pattern of the calls below: client and path are moved into the owning body when it is
// created, so nothing in it refers to this frame. Only the control stays a reference and has to
// outlive the call.
asio::awaitable<Result<std::optional<FileMetadata>>> controlled_stat(const TransferControl& c, SharedClient client,
                                                                     std::string path) {
  co_return co_await run_controlled(c, stat_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<std::optional<FileMetadata>>> controlled_lstat(const TransferControl& c, SharedClient client,
                                                                      std::string path) {
  co_return co_await run_controlled(c, lstat_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<std::vector<RemoteEntry>>> controlled_read_dir(const TransferControl& c, SharedClient client,
                                                                      std::string path) {
  co_return co_await run_controlled(c, read_dir_owned(std::move(client), std::move(path)));
}
// The limit is copied into the body like the rest and applied by `sftp_list_entries`, not here.
asio::awaitable<Result<ListedEntries>> controlled_list_entries(const TransferControl& c, SharedClient client,
                                                               std::string path, ListLimit limit) {
  co_return co_await run_controlled(c, list_entries_owned(std::move(client), std::move(path), limit));
}
asio::awaitable<Result<std::string>> controlled_realpath(const TransferControl& c, SharedClient client,
                                                         std::string path) {
  co_return co_await run_controlled(c, realpath_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<SftpHandle>> controlled_create_truncate(const TransferControl& c, SharedClient client,
                                                               std::string path) {
  co_return co_await run_controlled(c, create_truncate_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<SftpHandle>> controlled_open_write(const TransferControl& c, SharedClient client,
                                                          std::string path, bool exclusive) {
  co_return co_await run_controlled(c, open_write_owned(std::move(client), std::move(path), exclusive));
}
asio::awaitable<Result<std::string>> controlled_read_link(const TransferControl& c, SharedClient client,
                                                          std::string path) {
  co_return co_await run_controlled(c, read_link_owned(std::move(client), std::move(path)));
}
// Passes the mode on uncut; `sftp_set_permissions` reduces it to the nine bits, so 04755 goes out
// as 0755.
asio::awaitable<Result<void>> controlled_set_permissions(const TransferControl& c, SharedClient client,
                                                         std::string path, std::optional<std::uint32_t> permissions,
                                                         std::optional<std::uint32_t> modified) {
  co_return co_await run_controlled(c,
                                    set_permissions_owned(std::move(client), std::move(path), permissions, modified));
}
asio::awaitable<Result<void>> controlled_mkdir(const TransferControl& c, SharedClient client, std::string path) {
  co_return co_await run_controlled(c, mkdir_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<void>> controlled_remove(const TransferControl& c, SharedClient client, std::string path) {
  co_return co_await run_controlled(c, remove_owned(std::move(client), std::move(path)));
}
asio::awaitable<Result<void>> controlled_rename(const TransferControl& c, SharedClient client, std::string from,
                                                std::string to) {
  co_return co_await run_controlled(c, rename_owned(std::move(client), std::move(from), std::move(to)));
}
// Keeps the order of `sftp_symlink`, target before link, through each layer.
asio::awaitable<Result<void>> controlled_symlink(const TransferControl& c, SharedClient client, std::string target,
                                                 std::string link) {
  co_return co_await run_controlled(c, symlink_owned(std::move(client), std::move(target), std::move(link)));
}

}  // namespace korvane::ssh::sftp
