#include "app/startup/link_password.h"

#include <cstdint>
#include <string>

#include "base/base64.h"
#include "base/unicode.h"

namespace korvane::startup {

std::optional<base::SecretString> decode_link_password(std::string_view text) {
  base::SecretString decoded;
  // Strict: padded, and bits past the last byte must be zero, so each password has one spelling.
  if (!base::base64_decode(text, decoded, {.reject_stray_bits = true}) || decoded.empty()) return std::nullopt;
  std::string_view view = decoded.view();
  for (std::size_t i = 0; i < view.size();) {
    const auto cp = base::decode_utf8(view, i);
    if (!cp || *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) return std::nullopt;
  }
  return decoded;
}

}  // namespace korvane::startup
