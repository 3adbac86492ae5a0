#pragma once

// A fixed-size key that is overwritten when it goes: every copy wipes its own bytes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/secure.h"

namespace korvane::sync {

template <std::size_t N>
struct FixedSecret {
  std::array<std::uint8_t, N> bytes{};

  FixedSecret() = default;
  explicit FixedSecret(std::span<const std::uint8_t, N> from) { std::copy(from.begin(), from.end(), bytes.begin()); }
  FixedSecret(const FixedSecret&) = default;
  FixedSecret& operator=(const FixedSecret&) = default;
  ~FixedSecret() { base::secure_zero(bytes.data(), N); }

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
  // Constant time, so that no comparison tells how much of a key was right.
  bool operator==(const FixedSecret& other) const {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < N; ++i) diff |= bytes[i] ^ other.bytes[i];
    return diff == 0;
  }
};

using Key32 = FixedSecret<32>;
using VaultId = std::array<std::uint8_t, 16>;

}  // namespace korvane::sync
