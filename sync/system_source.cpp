/*
 * Serves the wall clock and libsodium's random bytes through one shared object.
 */
#include "sync/system_source.h"

#include <sodium.h>

#include <chrono>

namespace korvane::sync {

namespace {

class OsSource final : public SystemSource {
 public:
  // `sodium_init` returns 1 when already initialised, which is no failure; only -1 is.
  OsSource() : ready_(sodium_init() >= 0) {}
  std::uint64_t now_ms() const override {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Cast unchecked, a negative count would wrap to a huge time.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  }
  std::expected<void, SyncFormatError> fill_random(std::span<std::uint8_t> out) const override {
    // A library that could not start has no entropy source to draw from.
    if (!ready_) return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
    randombytes_buf(out.data(), out.size());
    return {};
  }

 private:
  bool ready_;
};

}  // namespace

const SystemSource& system_source() {
  // Built once, on the first call, even when threads race.
  static const OsSource source;
  return source;
}

}  // namespace korvane::sync
