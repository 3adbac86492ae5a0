/*
 * Supplies the status shown while sync is off, and the pure helpers that label a platform id and
 * order a device list. The off source builds a new SyncStatus on each read and keeps only the
 * availability callback, so the sole field that can differ between two reads is `available`.
 */
#include "sync_service/sync_status.h"

#include <algorithm>
#include <tuple>

namespace korvane::sync_service {
namespace {

class SyncOff final : public SyncStatusSource {
 public:
  explicit SyncOff(std::function<bool()> keychain_available) : keychain_available_(std::move(keychain_available)) {}
  SyncStatus status() const override {
    SyncStatus out;
    // An empty function counts as unavailable and isn't called, which would throw
    // std::bad_function_call.
    out.available = keychain_available_ && keychain_available_();
    return out;
  }
  // Drops the callback, so a change in availability shows only at the next status().
  std::uint64_t observe(std::function<void()>) override { return 0; }
  void unobserve(std::uint64_t) override {}

 private:
  std::function<bool()> keychain_available_;
};

}  // namespace

std::shared_ptr<SyncStatusSource> sync_off(std::function<bool()> keychain_available) {
  return std::make_shared<SyncOff>(std::move(keychain_available));
}

std::string platform_label(std::string_view platform) {
  if (platform == "windows") return "Windows";
  if (platform == "macos") return "macOS";
  if (platform == "linux") return "Linux";
  return std::string(platform);
}

std::vector<SyncDevice> devices_in_order(std::vector<SyncDevice> devices) {
  // std::string compares by char_traits<char>, which orders as unsigned bytes.
  std::ranges::stable_sort(devices, [](const SyncDevice& a, const SyncDevice& b) {
    return std::tie(a.name, a.id) < std::tie(b.name, b.id);
  });
  return devices;
}

}  // namespace korvane::sync_service
