#pragma once

// A planned transfer batch as the worker keeps it between runs: its items, the
// queue of items still to do, its progress, the server it was planned on, and
// what its file steps remember across runs. And the scheduler that runs a
// batch's items several at a time on the worker's runtime.

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/async_rw_lock.h"
#include "ssh/sftp/control.h"
#include "ssh/sftp/parallel.h"
#include "ssh/sftp/sync.h"
#include "ssh/sftp/transfer_limit.h"

namespace korvane::ssh::sftp {

// Changes when the transfer limit is set, so a running batch need not wait for an item to end.
base::WatchReceiver<unsigned> parallel_limit_changes();

inline constexpr std::uint64_t kResumableSize = 102'400;
inline constexpr std::uint32_t kTransferChunk = 32'768;
inline constexpr std::size_t kTransferWindow = 16;
// Requests in flight per file: kTransferWindow; only the benchmark changes it, to
// show what the window costs on a slow link.
extern std::atomic<std::size_t> transfer_window;
inline constexpr std::uint8_t kNoAnswer = 0xFF;

// Answer codes the file steps read.
namespace choice {
inline constexpr std::uint8_t kOverwrite = 0, kSkip = 1, kCancel = 2, kRetry = 3, kResume = 4, kRestart = 5;
}
// Question kinds.
namespace question {
inline constexpr std::uint8_t kConflict = 0, kResumeFound = 1, kInvalidResume = 2, kFailed = 3;
}

struct UploadItem {
  std::filesystem::path source;
  std::string target;
  FileMetadata metadata;
  std::optional<Error> planning_error;
};

struct DownloadItem {
  std::string source;
  std::filesystem::path target;
  FileMetadata metadata;
  std::optional<Error> planning_error;
};

// What both kinds of plan share.
struct PlanBase {
  std::deque<std::size_t> pending;
  TransferProgress tracker;
  std::string endpoint;
  std::string host_key;
  std::filesystem::path journal;
  std::uint8_t remembered = kNoAnswer;  // a conflict answer given for all
};

struct SmallLookahead;  // upload.cpp

struct UploadPlan : PlanBase {
  std::vector<UploadItem> items;
  // The first looks of small files, started before their turn; dropped when a run ends.
  std::map<std::size_t, std::shared_ptr<SmallLookahead>> lookahead;
  std::vector<std::string> failed_folders;
  std::set<std::string> started_targets;
  std::set<std::string> created_folders;
  std::map<std::string, bool> direct_writes;  // target, created by this batch
  bool permissions = false;
  bool skip_unchanged = false;
};

struct DownloadPlan : PlanBase {
  std::vector<DownloadItem> items;
  std::vector<std::filesystem::path> failed_folders;
  std::set<std::filesystem::path> started_targets;
  bool single = false;
};

// The worker's one slot for a planned batch; shared with the steps that run it.
using KeptBatch = std::variant<std::monostate, std::shared_ptr<UploadPlan>, std::shared_ptr<DownloadPlan>>;

// What the steps of one run of a batch share: the plan, the client of this run,
// the control, the question lock (new for every run) and the snapshot sender.
template <class Plan>
struct BatchRun {
  std::shared_ptr<Plan> plan;
  SharedClient client;
  TransferControl control;
  SnapshotCallback emit;
  std::shared_ptr<base::AsyncRwLock> questions = std::make_shared<base::AsyncRwLock>();
  // A question of this run ended with Cancelled: the run drains and asks nothing more.
  bool cancelled = false;
};

// A step's end: the items to run next, or the error that ends the run.
using StepResult = Result<std::vector<std::size_t>>;

// Sends every tracker change as a BatchSnapshot; remembers a refusal.
SnapshotCallback batch_snapshots(SftpEvents events, bool download, std::shared_ptr<bool> refused);

// Asks one question of a batch: the tracker waits for the answer meanwhile. Once
// the user cancelled the run, the items still in flight that come to a question
// end with Cancelled unasked (one Cancel, not one per item in flight), while those
// that only transfer finish.
template <class Plan>
asio::awaitable<Result<std::pair<std::uint8_t, std::uint8_t>>> put_batch_question(BatchRun<Plan>& run, std::string path,
                                                                                  Error reason, std::uint8_t kind) {
  if (run.cancelled) co_return std::unexpected(Error(Cancelled{}));
  run.plan->tracker.progress_set_state(TransferState::WaitingForAnswer, run.emit);
  auto answer = co_await ask_transfer_question(run.control, std::move(path), std::move(reason), kind);
  if (answer)
    run.plan->tracker.progress_set_state(TransferState::Transferring, run.emit);
  else if (answer.error().template get<Cancelled>())
    run.cancelled = true;
  co_return answer;
}

// The same, one question of the run at a time.
template <class Plan>
asio::awaitable<Result<std::pair<std::uint8_t, std::uint8_t>>> ask_batch_question(BatchRun<Plan>& run, std::string path,
                                                                                  Error reason, std::uint8_t kind) {
  auto guard = co_await run.questions->write();
  co_return co_await put_batch_question(run, std::move(path), std::move(reason), kind);
}

// Errors that end a run rather than an item: a stop, a lost connection, events
// nobody takes.
bool ends_the_run(const Error& error);

// Runs the pending items of `plan` until the queue is empty or a step fails
// fatally (its first error is returned). `step(i)` runs item i; `blocks(i, j)`
// says that running item j holds item i back (i goes into folder j).
template <class Plan, class Step, class Blocks>
asio::awaitable<Result<void>> run_batch_files(std::shared_ptr<Plan> plan, Step step, Blocks blocks,
                                              SnapshotCallback emit) {
  JobSet<StepResult> steps(co_await asio::this_coro::executor);
  std::vector<std::size_t> running;
  std::optional<Error> first_error;
  auto back_to_front = [&plan](const std::vector<std::size_t>& indices) {
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) plan->pending.push_front(*it);
  };
  auto limit = parallel_limit_changes();
  for (;;) {
    limit.borrow_and_update();
    while (!first_error && running.size() < std::max(1u, parallel_transfers.load()) && !plan->pending.empty()) {
      const std::size_t candidate = plan->pending.front();
      const bool held =
          std::any_of(running.begin(), running.end(), [&](std::size_t r) { return blocks(candidate, r); });
      if (held) break;
      plan->pending.pop_front();
      running.push_back(candidate);
      steps.add(candidate, step(candidate));
    }
    auto done = co_await steps.next_unless(limit, [&limit] { return limit.changed(); });
    if (!done) {
      if (steps.empty()) break;
      continue;  // the limit changed: start what it now allows
    }
    if (done->second) {
      std::erase(running, static_cast<std::size_t>(done->first));
      back_to_front(*done->second);
    } else if (!first_error) {
      first_error = done->second.error();  // its item stays listed and goes back first
    }
  }
  back_to_front(running);
  plan->tracker.progress_clear_files();
  if (first_error) co_return std::unexpected(*first_error);
  plan->tracker.progress_set_state(TransferState::Finished, emit);
  co_return Result<void>{};
}

}  // namespace korvane::ssh::sftp
