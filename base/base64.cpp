/*
 * Supplies the character lookup behind the decoder template and a string-returning encoder over
 * base64_append.
 */
#include "base/base64.h"

namespace korvane::base {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string base64_encode(std::string_view bytes, bool pad) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve 6 / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  base64_append(bytes, out, pad);
  return out;
}

}  // namespace korvane::base
