#include "sync/domain_ascii.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/unicode.h"

namespace korvane::sync {
namespace {

using Idna = std::unique_ptr<UIDNA, decltype(&uidna_close)>;

// Errors the Standard does not raise: it checks no hyphens and no DNS lengths.
constexpr std::uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                                   UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                   UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

Idna open_idna() {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
      &status);
  if (U_FAILURE(status)) idna = nullptr;
  return Idna(idna, uidna_close);
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Standard's shortcut: an ASCII name with no "xn--" label only changes case.
bool needs_idna(std::string_view domain) {
  if (!is_ascii(domain)) return true;
  for (std::size_t start = 0; start <= domain.size();) {
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
    start = dot + 1;
  }
  return false;
}

// The conversion's time grows with the square of the number of labels. A name that needs it
// and is longer than this cannot be one DNS resolves (253 bytes in ASCII, a few UTF-8 bytes
// per character at most before), so it is refused before the conversion starts.
constexpr std::size_t kLongestConverted = 4096;

std::optional<std::string> idna_to_ascii(std::string_view domain) {
  if (domain.size() > kLongestConverted) return std::nullopt;
  const Idna idna = open_idna();
  if (!idna) return std::nullopt;
  const auto length = static_cast<int32_t>(domain.size());
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = uidna_nameToASCII_UTF8(idna.get(), domain.data(), length, nullptr, 0, &info, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  uidna_nameToASCII_UTF8(idna.get(), domain.data(), length, out.data(), needed, &info, &status);
  if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!base::is_valid_utf8(domain)) return std::nullopt;
  auto ascii = needs_idna(domain) ? idna_to_ascii(domain) : base::ascii_lower(domain);
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

}  // namespace korvane::sync
