#pragma once

#include <mutex>
#include <utility>

namespace korvane::terminal {

// A value that one thread replaces and others read, each under the slot's lock for the
// length of one copy.
template <class T>
class Slot {
 public:
  Slot() = default;
  explicit Slot(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace korvane::terminal
