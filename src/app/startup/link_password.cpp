#include "app/startup/link_password.h"

#include <cstdint>
#include <string>

#include "base/base64.h"

namespace korvane::startup {
namespace {

// Decodes one UTF-8 character at `i`; -1 when ill-formed.
long next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return -1;
  long cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<std::size_t>(len);
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();)
    if (next_code_point(bytes, i) < 0) return false;
  return true;
}

std::optional<base::SecretString> decode_link_password(std::string_view text) {
  base::SecretString decoded;
  // Strict: padded, and bits past the last byte must be zero, so each password has one spelling.
  if (!base::base64_decode(text, decoded, {.reject_stray_bits = true}) || decoded.empty()) return std::nullopt;
  std::string_view view = decoded.view();
  for (std::size_t i = 0; i < view.size();) {
    const long cp = next_code_point(view, i);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
  }
  return decoded;
}

}  // namespace korvane::startup
