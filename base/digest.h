#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::base {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view bytes);

// SHA-256 over bytes that come in pieces (a file read in chunks).
class Sha256Stream {
 public:
  Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  ~Sha256Stream();
  void update(std::span<const unsigned char> bytes);
  Sha256 finish();

 private:
  void* context_;
};

// 64-bit FNV-1a with the published offset basis and prime: a short, stable name for a
// text, not a digest to trust.
std::uint64_t fnv1a64(std::string_view bytes);

// Writes each byte as two lower-case hex digits.
std::string hex_lower(std::span<const unsigned char> bytes);

// The first `prefix` bytes (all 32 by default) of SHA-256 over `bytes`, in lower-case hex.
std::string sha256_hex(std::string_view bytes, std::size_t prefix = 32);

}  // namespace korvane::base
