#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace korvane::ui {

// A piece of state that views observe. Changes go through update(), which notifies
// every observer once the change is made. UI thread only.
template <class T>
class Entity {
 public:
  using Observer = std::function<void(const T&)>;
  using Subscription = std::uint64_t;

  Entity() = default;
  explicit Entity(T value) : value_(std::move(value)) {}
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  const T& read() const { return value_; }

  // Applies `change` to the value and notifies. Observers added or removed while
  // notifying take effect from the next change.
  template <class F>
  void update(F&& change) {
    std::forward<F>(change)(value_);
    notify();
  }

  void notify() {
    auto snapshot = observers_;
    for (auto& [id, fn] : snapshot) fn(value_);
  }

  Subscription observe(Observer fn) {
    auto id = ++next_id_;
    observers_.emplace(id, std::move(fn));
    return id;
  }
  void unobserve(Subscription id) { observers_.erase(id); }

 private:
  T value_{};
  std::map<Subscription, Observer> observers_;
  Subscription next_id_ = 0;
};

}  // namespace korvane::ui
