#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/secure.h"

namespace korvane::base {

// What a decoder accepts beyond the strict padded standard alphabet.
struct Base64Rules {
  std::string_view ignore = {};    // characters dropped wherever they appear, e.g. "\r\n"
  bool lenient = false;            // padding optional, any length; the first '=' ends the data
  bool reject_stray_bits = false;  // bits left over after the last whole byte must be zero
};

// The value of one character of the standard alphabet, -1 for anything else.
int base64_value(char c);

// Appends the standard Base64 form of `bytes` to `out`, which may be a wiping buffer.
template <class Out>
void base64_append(std::string_view bytes, Out& out, bool pad = true) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto byte = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(bytes[k])}; };
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int shift : {18, 12, 6, 0}) out.push_back(alphabet[(v >> shift) & 63]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (pad)
      for (std::size_t k = rest; k < 3; ++k) out.push_back('=');
  }
}

std::string base64_encode(std::string_view bytes, bool pad = true);

// Decodes `text` into `out` (cleared first; any byte container, wiping ones included).
// On failure `out` is wiped and left empty.
template <class Out>
[[nodiscard]] bool base64_decode(std::string_view text, Out& out, const Base64Rules& rules = {}) {
  auto fail = [&] {
    secure_zero(out.data(), out.size() * sizeof(typename Out::value_type));
    out.clear();
    return false;
  };
  out.clear();
  auto ignored = [&](char c) { return rules.ignore.find(c) != std::string_view::npos; };
  std::size_t count = 0;
  for (char c : text) count += ignored(c) ? 0 : 1;
  if (!rules.lenient && count % 4 != 0) return fail();
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t at = 0;
  bool padding = false;
  for (char c : text) {
    if (ignored(c)) continue;
    const std::size_t index = at++;
    if (c == '=') {
      if (rules.lenient) break;
      // Only the last one or two characters may be padding, and nothing follows it.
      if (index + 2 < count) return fail();
      padding = true;
      continue;
    }
    const int v = base64_value(c);
    if (v < 0 || padding) return fail();
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<typename Out::value_type>((acc >> bits) & 0xFF));
    }
  }
  const bool stray = (acc & ((1u << bits) - 1)) != 0;
  acc = 0;
  if (rules.reject_stray_bits && stray) return fail();
  return true;
}

}  // namespace korvane::base
