#pragma once

// The UI-side owner of the hosts data, one per window. Every change runs inside update():
// the hosts data's own operation, then flush_store_effects(), which starts the secret
// jobs the change queued (in order, off the UI thread), turns its notices into events
// and tells the observers. UI thread only.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/executor.h"
#include "hosts/data/host_data.h"
#include "ui/entity.h"

class QWidget;

namespace korvane::host {

// A notice of the store, in the current language, to be shown as a notification.
struct StoreMessage {
  QString text;
  bool operator==(const StoreMessage&) const = default;
};
using StoreEvent = std::variant<StoreMessage, hosts::ForwardEndpointsChanged>;

class HostStore {
 public:
  using Subscription = std::uint64_t;

  explicit HostStore(hosts::HostData data);
  HostStore(const HostStore&) = delete;
  HostStore& operator=(const HostStore&) = delete;
  ~HostStore();

  const hosts::HostData& data() const { return data_; }
  // A saved host, else a temporary one.
  const hosts::Host* find_host(hosts::Id id) const { return data_.find_any_host(id); }
  bool is_saved_host(hosts::Id id) const { return data_.find_host(id) != nullptr; }
  bool is_link_host(hosts::Id id) const { return data_.link_hosts.contains(id); }
  std::shared_ptr<keychain::CredentialStore> secret_store() const { return data_.secrets; }
  // Whether saved secrets reach the system keychain on this computer.
  bool keychain_available() const { return data_.secrets && data_.secrets->available(); }
  // The folder for private keys the program keeps; none without a database.
  const std::optional<std::filesystem::path>& keys_folder() const { return data_.keys_folder; }
  // Raised by one with every local change of a record.
  std::uint64_t revision() const { return data_.change_counter; }

  // Runs `change` on the hosts data, then the effects it queued; gives what it gives.
  template <class F>
  decltype(auto) update(F&& change) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, hosts::HostData&>>) {
      std::forward<F>(change)(data_);
      flush_store_effects();
    } else {
      auto result = std::forward<F>(change)(data_);
      flush_store_effects();
      return result;
    }
  }

  // A keychain write or delete of the caller's own (a dialog's secret fields); it runs at
  // the next flush, after the jobs queued before it.
  void queue_secret_job(hosts::SecretJob job);
  void flush_store_effects();

  // After every change of the records.
  Subscription observe(std::function<void()> fn) {
    return changed_.observe([fn = std::move(fn)](const int&) { fn(); });
  }
  void unobserve(Subscription id) { changed_.unobserve(id); }
  // Notices (as text) and forward changes, in the order the operations reported them.
  Subscription on_event(std::function<void(const StoreEvent&)> fn);
  void unsubscribe_event(Subscription id);

  // Keychain work of the caller's own that must not hold the UI thread: `work` runs on the
  // secret jobs' lane, after the jobs started before it, with the keychain (none in a run
  // without secrets); what it gives runs on the UI thread while the store lives.
  using KeychainWork = std::function<std::function<void(HostStore&)>(keychain::CredentialStore*)>;
  void run_with_keychain(KeychainWork work);

 private:
  friend struct HostStoreJobsWatch;  // the tests' wait for the keychain (testing/)
  void send(const StoreEvent& event);

  hosts::HostData data_;
  // Secret jobs run one after another: a write and a later delete of the same entry must
  // reach the keychain in that order.
  base::Executor::Lane lane_;
  std::shared_ptr<HostStore*> self_;  // reset on destruction, so late results are dropped
  ui::Entity<int> changed_;
  std::map<Subscription, std::function<void(const StoreEvent&)>> event_handlers_;
  Subscription next_event_ = 0;
};

// Shows the store's notices as notifications of `window` for as long as both exist.
void show_store_notices(const std::shared_ptr<HostStore>& store, QWidget* window);

}  // namespace korvane::host
