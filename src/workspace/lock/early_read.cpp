/*
 * Hands one background read's answer to one taker through a shared record. Beginning marks the
 * record and posts the read; the worker stores the answer and wakes a waiter; taking it clears the
 * record, so another read can begin.
 */
#include "workspace/lock/early_read.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/executor.h"

namespace korvane::workspace {
namespace {

struct EarlyRead {
  std::mutex mutex;
  std::condition_variable arrived;
  bool begun = false;
  std::optional<AppLockRead> answer;
};

// Never destroyed: the background read may still end while the program exits.
EarlyRead& early_read() {
  static auto* const read = new EarlyRead;
  return *read;
}

}  // namespace

void begin_early_read(std::function<AppLockRead()> read) {
  EarlyRead& early = early_read();
  {
    std::lock_guard lock(early.mutex);
    if (early.begun) return;
    early.begun = true;
    early.answer.reset();
  }
  // Posted after the lock is released, and `read` itself runs unlocked: a slow read never holds up
  // `take_finished_early_read`.
  base::Executor::shared().post([read = std::move(read)] {
    AppLockRead answer = read();
    EarlyRead& done = early_read();
    std::lock_guard lock(done.mutex);
    done.answer = std::move(answer);
    done.arrived.notify_all();
  });
}

namespace {

// Under the lock, with the answer there.
std::optional<AppLockRead> take_answer(EarlyRead& early) {
  early.begun = false;
  std::optional<AppLockRead> answer = std::move(early.answer);
  // A moved-from optional still has a value; the reset makes it empty.
  early.answer.reset();
  return answer;
}

}  // namespace

std::optional<AppLockRead> take_early_read() {
  EarlyRead& early = early_read();
  std::unique_lock lock(early.mutex);
  if (!early.begun) return std::nullopt;
  // The wait gives up the mutex, without which the worker could not store its answer.
  early.arrived.wait(lock, [&] { return early.answer.has_value(); });
  return take_answer(early);
}

std::optional<AppLockRead> take_finished_early_read() {
  EarlyRead& early = early_read();
  std::lock_guard lock(early.mutex);
  if (!early.begun || !early.answer) return std::nullopt;
  return take_answer(early);
}

}  // namespace korvane::workspace
