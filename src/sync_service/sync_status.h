#pragma once

// What the settings page reads of the sync service: a copy of its state, and the source
// it reads that copy through. Until sync lands the source reports sync off, available
// when the hosts store can reach a system keychain. No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sync/device_info.h"
#include "sync/sync_location.h"

namespace korvane::sync {

// The error of a round, as a catalog key (under "sync.error", "sync.error.store" or
// "host.store.sync") with its placeholders.
struct SyncError {
  std::string key;
  std::vector<std::pair<std::string, std::string>> args;
  bool operator==(const SyncError&) const = default;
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
  SyncError error;
};
}  // namespace run
using SyncRunState = std::variant<run::Idle, run::Waiting, run::Syncing, run::Synced, run::Failed>;

namespace attention {
struct NeedsPassword {};
struct VaultReplaced {};
struct Removed {};
struct MassDelete {
  std::uint32_t count = 0;
};
struct LoginRefused {};
struct LoginInClear {};
}  // namespace attention
using SyncAttention = std::variant<attention::NeedsPassword, attention::VaultReplaced, attention::Removed,
                                   attention::MassDelete, attention::LoginRefused, attention::LoginInClear>;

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
  std::optional<DeviceInfo> this_device;
  std::vector<SyncDevice> devices;
  std::optional<SyncLocation> location;  // absent while sync is off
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

// The stand-in until the sync service lands: sync off, available as `keychain_available`
// says each time it is read.
std::shared_ptr<SyncStatusSource> sync_off(std::function<bool()> keychain_available);

// "windows", "macos" and "linux" by their names; any other id unchanged.
std::string platform_label(std::string_view platform);

// The other devices as the page lists them: by name, then id, both byte for byte.
std::vector<SyncDevice> devices_in_order(std::vector<SyncDevice> devices);

}  // namespace korvane::sync
