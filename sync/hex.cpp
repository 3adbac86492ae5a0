/*
 * Writes bytes as lower-case hex, reads such text back, and hashes joined fields into ids of 32
 * hex digits.
 */
#include "sync/hex.h"

#include "base/digest.h"

namespace korvane::sync {

namespace {

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string first_half_hex(std::string_view bytes) {
  return base::sha256_hex(bytes, 16);
}

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  return base::hex_lower(bytes);
}

std::optional<base::SecretBytes> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  base::SecretBytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    // The even length checked above keeps i + 1 inside the text.
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "ab" this is 10 << 4 | 11, which is 171.
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

std::string derive_id(std::string_view first, std::string_view second, std::uint16_t number) {
  std::string input;
  // The zero byte marks where a part ends, so "ab" with "c" and "a" with "bc" hash apart as long
  // as no part holds one itself.
  input.append(first).push_back('\0');
  input.append(second).push_back('\0');
  input += std::to_string(number);
  return first_half_hex(input);
}

std::string derive_pair_id(std::string_view first, std::string_view second) {
  std::string input;
  input.append(first).push_back('\0');
  input.append(second);
  return first_half_hex(input);
}

}  // namespace korvane::sync
