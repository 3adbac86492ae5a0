#include "app/startup/link_password.h"

#include <cstdint>
#include <string>

#include "base/base64.h"
#include "base/text.h"

namespace korvane::startup {
namespace {

using WipedBytes = std::basic_string<char, std::char_traits<char>, base::WipingAllocator<char>>;

}  // namespace

std::optional<base::SecretString> decode_link_password(std::string_view text) {
  WipedBytes decoded;
  // Strict: padded, and bits past the last byte must be zero, so each password has one spelling.
  if (!base::base64_decode(text, decoded, {.reject_stray_bits = true}) || decoded.empty()) return std::nullopt;
  std::string_view view(decoded.data(), decoded.size());
  for (std::size_t i = 0; i < view.size();) {
    const auto cp = base::decode_utf8(view, i);
    if (!cp || *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) {
      base::secure_zero(decoded.data(), decoded.size());
      return std::nullopt;
    }
  }
  base::SecretString result(view);
  base::secure_zero(decoded.data(), decoded.size());
  return result;
}

}  // namespace korvane::startup
