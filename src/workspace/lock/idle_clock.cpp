/*
 * Reads the boot-time clock and drives a one-shot timer on it. Starting arms the descriptor, its
 * expiry wakes the notifier in the event loop, and the handler reads the expiry before calling
 * back. Without a descriptor, starting and stopping do nothing.
 */
#include "workspace/lock/idle_clock.h"

#include <sys/timerfd.h>
#include <time.h>

#include <cstdint>

namespace korvane::workspace {

BootClock::time_point BootClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

BootAlarm::BootAlarm(std::function<void()> ring)
    : ring_(std::move(ring)), fd_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
  if (fd_.get() < 0) return;
  notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { rang(); });
}

BootAlarm::~BootAlarm() {
  // Goes before `fd_` closes, so the notifier never watches a closed descriptor.
  delete notifier_;
}

void BootAlarm::start(std::chrono::milliseconds wait) {
  if (fd_.get() < 0) return;
  // A zero time disarms a timerfd: "at once" is the next nanosecond.
  const auto at = std::max<std::chrono::nanoseconds>(wait, std::chrono::nanoseconds(1));
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(at).count());
  // Nanoseconds must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  spec.it_value.tv_nsec = static_cast<long>((at % std::chrono::seconds(1)).count());
  active_ = timerfd_settime(fd_.get(), 0, &spec, nullptr) == 0;
}

void BootAlarm::stop() {
  if (fd_.get() < 0) return;
  itimerspec off{};
  timerfd_settime(fd_.get(), 0, &off, nullptr);
  // A ring already due is read away, so that it does not come late.
  std::uint64_t rings = 0;
  (void)::read(fd_.get(), &rings, sizeof rings);
  active_ = false;
}

void BootAlarm::rang() {
  std::uint64_t rings = 0;
  // The descriptor does not block: with no expiry left to read, this fails and nothing rings.
  if (::read(fd_.get(), &rings, sizeof rings) != sizeof rings) return;
  // Cleared before the callback, which may start the alarm again.
  active_ = false;
  if (ring_) ring_();
}

}  // namespace korvane::workspace
