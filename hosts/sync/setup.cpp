#include "hosts/sync/setup.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "sync/system_source.h"

namespace korvane::hosts::sync_worker {

base::SecretString generate_sync_password() {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  // The largest multiple of 31 that fits a byte: bytes at or above it would favour the
  // first characters.
  static constexpr unsigned kUnbiased = 256 - 256 % kAlphabet.size();
  base::SecretString out;
  std::array<std::uint8_t, 32> pool{};
  std::size_t drawn = 0;
  while (drawn < 20) {
    (void)sync::system_source().fill_random(pool);
    for (const std::uint8_t byte : pool) {
      if (drawn == 20) break;
      if (byte >= kUnbiased) continue;
      if (drawn > 0 && drawn % 5 == 0) out.push_back('-');
      out.push_back(kAlphabet[byte % kAlphabet.size()]);
      ++drawn;
    }
  }
  base::secure_zero(pool.data(), pool.size());
  return out;
}

}  // namespace korvane::hosts::sync_worker
