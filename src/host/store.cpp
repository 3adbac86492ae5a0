/*
 * Carries out what a change to the hosts data leaves behind. flush_store_effects empties three
 * lists in data_: secret jobs go to a background lane, events become notices or are passed on
 * through send, and a non-empty change list notifies changed_. A secret job that fails comes back
 * through the UI dispatcher as a StoreMessage, so handlers receive it the same way as the other
 * notices. show_store_notices is one such handler and shows the messages in a window.
 */
#include "host/store.h"

#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "host/store_notices.h"
#include "hosts/secrets/host_secrets.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/background_executor.h"
#include "ui/dispatcher.h"

namespace korvane::host {

// Secret jobs run one after another on a background thread: a write and a later delete
// of the same entry must reach the keychain in that order.
class JobLane : public std::enable_shared_from_this<JobLane> {
 public:
  void submit(std::move_only_function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // The drain that is already running takes this job too. It clears running_ under the same lock
    // that showed it an empty queue, so no job is left without a runner.
    if (running_) return;
    running_ = true;
    // The captured shared_ptr keeps the lane alive until the queue is drained, even when the store
    // goes first.
    ui::BackgroundExecutor::shared().spawn([lane = shared_from_this()] { lane->drain(); });
  }

  void wait() {
    std::unique_lock lock(mutex_);
    // An empty queue would not be enough to wait for: the last job has already left the queue
    // while it runs.
    idle_.wait(lock, [&] { return !running_; });
  }

 private:
  void drain() {
    for (;;) {
      std::move_only_function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          running_ = false;
          idle_.notify_all();
          return;
        }
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs without the lock, so submit does not block behind a slow keychain call.
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::move_only_function<void()>> queue_;
  bool running_ = false;
};

HostStore::HostStore(hosts::HostData data)
    : data_(std::move(data)), lane_(std::make_shared<JobLane>()), self_(std::make_shared<HostStore*>(this)) {}

// A failure posted to the UI thread checks this slot and is dropped when it finds it null or gone.
HostStore::~HostStore() { *self_ = nullptr; }

void HostStore::queue_secret_job(hosts::SecretJob job) { data_.secret_jobs.push_back(std::move(job)); }

void HostStore::flush_store_effects() {
  std::shared_ptr<keychain::CredentialStore> secrets = data_.secrets;
  for (auto& job : hosts::take_secret_jobs(data_)) {
    if (!secrets) continue;  // a run without secrets keeps none
    lane_->submit([secrets, job = std::move(job), self = std::weak_ptr(self_)] {
      auto failure = hosts::run_secret_job(*secrets, job);
      if (!failure) return;
      ui::post_to_ui([self, failure = std::move(*failure)] {
        auto alive = self.lock();
        if (!alive || !*alive) return;
        (*alive)->send(StoreMessage{i18n::localize(failure.message_key, {{"error", failure.error}})});
      });
    });
  }
  // The lists are taken out before any handler runs, so a handler that flushes again does not send
  // the same events twice.
  auto events = std::exchange(data_.events, {});
  const bool changed = !std::exchange(data_.changes, {}).empty();
  for (const auto& event : events) {
    if (auto text = describe_store_notice(event))
      send(StoreMessage{std::move(*text)});
    else if (const auto* forward = std::get_if<hosts::ForwardEndpointsChanged>(&event))
      send(*forward);
  }
  if (changed) changed_.notify();
}

HostStore::Subscription HostStore::on_event(std::function<void(const StoreEvent&)> fn) {
  auto id = ++next_event_;
  event_handlers_.emplace(id, std::move(fn));
  return id;
}

void HostStore::unsubscribe_event(Subscription id) { event_handlers_.erase(id); }

void HostStore::send(const StoreEvent& event) {
  // Handlers may subscribe or unsubscribe while they run, so the loop walks a copy; one removed
  // midway still gets this event.
  auto handlers = event_handlers_;
  for (auto& [id, fn] : handlers) fn(event);
}

void HostStore::wait_for_jobs() const { lane_->wait(); }

void show_store_notices(const std::shared_ptr<HostStore>& store, QWidget* window) {
  store->on_event([window = QPointer(window)](const StoreEvent& event) {
    const auto* message = std::get_if<StoreMessage>(&event);
    if (!message || !window) return;
    shared::push_notification(window, {shared::NotificationKind::Error, QString(), message->text, std::nullopt,
                                       std::chrono::milliseconds(8000)});
  });
}

}  // namespace korvane::host
