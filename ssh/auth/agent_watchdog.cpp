#include "ssh/auth/agent_watchdog.h"

#include <sys/socket.h>
#include <unistd.h>

#include "base/thread_name.h"

namespace korvane::ssh {
namespace {

// How soon a cancel is noticed while a call is armed; the signal cannot wake a plain
// thread, so the watchdog looks at it this often.
constexpr auto kCancelCheck = std::chrono::milliseconds(50);

}  // namespace

AgentWatchdog::AgentWatchdog(int agent_fd, base::CancelReceiver cancel)
    : fd_(::dup(agent_fd)), cancel_(std::move(cancel)), thread_([this] { watch(); }) {}

AgentWatchdog::~AgentWatchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void AgentWatchdog::arm(std::chrono::steady_clock::duration limit) {
  {
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + limit;
  }
  changed_.notify_all();
}

void AgentWatchdog::disarm() {
  std::lock_guard lock(mutex_);
  deadline_.reset();
}

AgentWatchdog::Fired AgentWatchdog::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

void AgentWatchdog::watch() {
  base::set_thread_name("agent-watch");
  std::unique_lock lock(mutex_);
  while (!stopping_ && fired_ == Fired::No) {
    if (!deadline_) {
      changed_.wait(lock);
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (cancel_.changed()) {
      fired_ = Fired::Cancelled;
    } else if (now >= *deadline_) {
      fired_ = Fired::TimedOut;
    } else {
      changed_.wait_until(lock, std::min(*deadline_, now + kCancelCheck));
      continue;
    }
    // Both directions: a read waiting for the agent's answer ends at once, and so
    // does any later request.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
}

}  // namespace korvane::ssh
