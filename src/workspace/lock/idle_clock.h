#pragma once

// The idle lock's clock and its alarm. Both run on CLOCK_BOOTTIME, which goes on while the
// machine is suspended; the monotonic clock and Qt's timers stop then, so a laptop closed
// for an hour past the idle time would open unlocked and the first touch would start the
// idle time again. The alarm is a timerfd on that clock behind a socket notifier.

#include <QSocketNotifier>
#include <chrono>
#include <functional>

#include "base/unique_fd.h"

namespace korvane::workspace {

struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;
  static time_point now();
};

class BootAlarm {
 public:
  explicit BootAlarm(std::function<void()> ring);
  BootAlarm(const BootAlarm&) = delete;
  BootAlarm& operator=(const BootAlarm&) = delete;
  ~BootAlarm();

  // Rings once, `wait` from now (at once when there is no `wait`), replacing any alarm set
  // before.
  void start(std::chrono::milliseconds wait);
  void stop();

 private:
  friend struct BootAlarmWatch;  // the tests' look at whether it is set (testing/)
  void rang();

  std::function<void()> ring_;
  base::UniqueFd fd_;
  QSocketNotifier* notifier_ = nullptr;
  bool active_ = false;
};

}  // namespace korvane::workspace
