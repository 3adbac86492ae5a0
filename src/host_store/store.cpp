/*
 * Carries the effects of each change out of the hosts data: secret jobs go to a worker lane, their
 * results come back through the UI dispatcher, and notices and the change signal go to
 * subscribers. Lane tasks share the credential store but hold the HostStore only through a weak
 * reference to a cell with its address, which the destructor nulls.
 */
#include "host_store/store.h"

#include <QPointer>
#include <QWidget>

#include "host_store/store_notices.h"
#include "hosts/data/sync_marks.h"
#include "hosts/secrets/host_secrets.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"

namespace korvane::host {

HostStore::HostStore(hosts::HostData data)
    : data_(std::move(data)), lane_(base::Executor::shared().make_lane()), self_(std::make_shared<HostStore*>(this)) {}

HostStore::~HostStore() {
  *self_ = nullptr;
}

void HostStore::queue_secret_job(hosts::SecretJob job) {
  data_.secret_jobs.push_back(std::move(job));
}

void HostStore::flush_store_effects() {
  std::shared_ptr<keychain::CredentialStore> secrets = data_.secrets;
  for (auto& job : hosts::take_secret_jobs(data_)) {
    if (!secrets) continue;  // a run without secrets keeps none
    lane_.post([secrets, job = std::move(job), self = std::weak_ptr(self_)] {
      auto failure = hosts::run_secret_job(*secrets, job);
      ui::post_to_ui([self, entry = job.id, failure = std::move(failure)] {
        auto alive = self.lock();
        // The lock fails once the cell is freed; the second test covers a cell that something else
        // still holds after the destructor nulled it.
        if (!alive || !*alive) return;
        if (failure) {
          (*alive)->send(StoreMessage{i18n::localize(failure->message_key, {{"error", failure->error}})});
          return;
        }
        // The next sync round publishes what changed.
        (*alive)->update([&](hosts::HostData& d) { hosts::record_secret_outcome(d, entry, true); });
      });
    });
  }
  // Both queues are emptied before a handler runs, so a handler that calls update() flushes only
  // its own effects and sends none of these twice.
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

void HostStore::run_with_keychain(KeychainWork work) {
  lane_.post([secrets = data_.secrets, work = std::move(work), self = std::weak_ptr(self_)] {
    auto then = work(secrets.get());
    if (!then) return;
    ui::post_to_ui([self, then = std::move(then)] {
      auto alive = self.lock();
      if (alive && *alive) then(**alive);
    });
  });
}

HostStore::Subscription HostStore::on_event(std::function<void(const StoreEvent&)> fn) {
  auto id = ++next_event_;
  event_handlers_.emplace(id, std::move(fn));
  return id;
}

void HostStore::unsubscribe_event(Subscription id) {
  event_handlers_.erase(id);
}

void HostStore::send(const StoreEvent& event) {
  // Iterating over a copy lets a handler subscribe or unsubscribe; one removed during the send
  // still gets this event.
  auto handlers = event_handlers_;
  for (auto& [id, fn] : handlers) fn(event);
}

void show_store_notices(const std::shared_ptr<HostStore>& store, QWidget* window) {
  // QPointer turns null when the widget is destroyed, after which the handler does nothing.
  store->on_event([window = QPointer(window)](const StoreEvent& event) {
    const auto* message = std::get_if<StoreMessage>(&event);
    if (!message || !window) return;
    shared::push_notification(window, {shared::NotificationKind::Error, QString(), message->text, std::nullopt,
                                       std::chrono::milliseconds(8000)});
  });
}

}  // namespace korvane::host
