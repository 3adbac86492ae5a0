#include "app/startup/link_password.h"

#include <cstdint>
#include <string>

namespace korvane::startup {
namespace {

using WipedBytes = std::basic_string<char, std::char_traits<char>, base::WipingAllocator<char>>;

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict standard Base64: padded to a multiple of four, no stray bits.
bool decode_base64(std::string_view text, WipedBytes& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t body = text.size() - pad;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < body; ++i) {
    const int v = base64_value(text[i]);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The bits left over after the last whole byte must be zero.
  const bool clean = (acc & ((1u << bits) - 1)) == 0;
  acc = 0;
  return clean;
}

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
  WipedBytes decoded;
  if (!decode_base64(text, decoded) || decoded.empty()) return std::nullopt;
  std::string_view view(decoded.data(), decoded.size());
  for (std::size_t i = 0; i < view.size();) {
    const long cp = next_code_point(view, i);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      base::secure_zero(decoded.data(), decoded.size());
      return std::nullopt;
    }
  }
  base::SecretString result(view);
  base::secure_zero(decoded.data(), decoded.size());
  return result;
}

}  // namespace korvane::startup
