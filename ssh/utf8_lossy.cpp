/*
 * Copies valid UTF-8 sequences through unchanged and puts a replacement character in place of each
 * byte that starts none. The output can outgrow the reserved size, as one bad byte becomes three.
 */
#include "ssh/utf8_lossy.h"

namespace korvane::ssh {
namespace {

// Length of the valid sequence at `i`, or 0.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len = 0;
  char32_t c = 0, min = 0;
  if ((b >> 5) == 6) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if ((b >> 4) == 14) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if ((b >> 3) == 30) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) return 0;
    c = (c << 6) | (n & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = valid_sequence(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so the bytes after it are tested afresh: E2 82 41 gives two
      // replacement characters, then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace korvane::ssh
