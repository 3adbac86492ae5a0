#pragma once

// What the settings page reads of the sync service: a copy of its state, and the source
// it reads that copy through. No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "hosts/sync/outcomes.h"
#include "sync/device_info.h"
#include "sync/sync_location.h"

namespace korvane::sync_service {

// The error of a round as the page shows it: a catalog key (under "sync.error",
// "sync.error.store" or "host.store.sync") with its placeholders.
struct StatusError {
  std::string key;
  std::vector<std::pair<std::string, std::string>> args;
  bool operator==(const StatusError&) const = default;
};
inline constexpr std::string_view kUnavailableErrorKey = "sync.error.unavailable";

namespace run {
struct Idle {};
struct Waiting {};
struct Syncing {};
struct Synced {
  std::int64_t at_ms = 0;
};
struct Failed {
  StatusError error;
};
}  // namespace run
using SyncRunState = std::variant<run::Idle, run::Waiting, run::Syncing, run::Synced, run::Failed>;

// What a stopped round waits for the user to settle: the round's own conditions.
namespace attention = hosts::sync_worker::attention;
using hosts::sync_worker::SyncAttention;

struct SyncDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::string app;
  std::int64_t synced_ms = 0;
  std::optional<std::string> problem;  // why its file in the sync folder can't be read
};

struct SyncStatus {
  SyncRunState state;
  std::optional<SyncAttention> attention;
  std::optional<sync::DeviceInfo> this_device;
  std::vector<SyncDevice> devices;
  std::optional<sync::SyncLocation> location;  // absent while sync is off
  bool available = false;
  bool busy = false;
};

class SyncStatusSource {
 public:
  virtual ~SyncStatusSource() = default;
  virtual SyncStatus status() const = 0;
  // `changed` runs on the UI thread after every change; the number ends the observation.
  virtual std::uint64_t observe(std::function<void()> changed) = 0;
  virtual void unobserve(std::uint64_t id) = 0;
};

// Sync off, available as `keychain_available` says each time it is read: what the page
// reads before the workspace hands it the service.
std::shared_ptr<SyncStatusSource> sync_off(std::function<bool()> keychain_available);

// "windows", "macos" and "linux" by their names; any other id unchanged.
std::string platform_label(std::string_view platform);

// The other devices as the page lists them: by name, then id, both byte for byte.
std::vector<SyncDevice> devices_in_order(std::vector<SyncDevice> devices);

}  // namespace korvane::sync_service
