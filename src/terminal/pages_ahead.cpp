#include "terminal/pages_ahead.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/thread_name.h"
#include "terminal/pages_ahead_helper.h"
#include "vt/page_helper.h"

namespace korvane::terminal::pages_ahead {
namespace {

constexpr size_t kPagesPerCall = 16;

// A process that may run on one processor only would pay for the helper's work and the switches
// to it on the writer's own time.
bool one_processor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < 2;
}

}  // namespace

Helper* Helper::get(bool make) {
  static std::atomic<Helper*> helper{nullptr};
  static std::once_flag once;
  if (make) {
    std::call_once(once, [] {
      if (!one_processor()) helper.store(new Helper, std::memory_order_release);  // never destroyed, see the header
    });
  }
  return helper.load(std::memory_order_acquire);
}

void Helper::start() {
  std::call_once(started_, [this] {
    try {
      // Detached: it uses only the helper's own state, which is never destroyed (see the header).
      std::thread([this] { run(); }).detach();
      running_.store(true, std::memory_order_release);
    } catch (const std::system_error&) {}
  });
}

bool Helper::request(const void* owner, Block block, size_t from) {
  start();
  return running_.load(std::memory_order_acquire) && queue({owner, block, from});
}

bool Helper::queue(const Job& job) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.owner == job.owner; });
  if (same != jobs_.end()) {
    *same = job;
  } else {
    jobs_.push_back(job);
  }
  lock.unlock();
  wake_.notify_one();
  return true;
}

char* Helper::release(const void* owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(jobs_, [&](const Job& j) { return j.owner == owner; });
  if (busy_ && working_.owner == owner && !orphaned_.load(std::memory_order_relaxed)) {
    orphaned_.store(true, std::memory_order_relaxed);
    return working_.block.base;
  }
  return nullptr;
}

void Helper::run() {
  base::set_thread_name("vt-pages");
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_.notify_all();
    wake_.wait(lock, [&] { return !jobs_.empty(); });
    working_ = jobs_.front();
    jobs_.erase(jobs_.begin());
    busy_ = true;
    orphaned_.store(false, std::memory_order_relaxed);
    lock.unlock();
    const Block b = working_.block;
    // A run of pages a call: a writer's mmap or munmap waits for one run at most, not for the
    // block, and the calls cost little more than one would.
    const size_t run = kPagesPerCall * page;
    for (size_t at = working_.from; at < b.bytes && !orphaned_.load(std::memory_order_relaxed); at += run) {
      if (madvise(b.base + at, std::min(run, b.bytes - at), MADV_POPULATE_WRITE) != 0) break;
    }
    lock.lock();
    if (orphaned_.load(std::memory_order_relaxed)) {
      lock.unlock();
      munmap(b.base, b.bytes);
      lock.lock();
    }
    busy_ = false;
  }
}

void install() {
  if (Helper* helper = Helper::get(true)) vt::set_page_helper(helper);
}

}  // namespace korvane::terminal::pages_ahead
