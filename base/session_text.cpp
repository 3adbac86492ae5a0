/*
 * Turns bytes of unknown encoding into UTF-8 by testing them in a fixed order: byte order marks,
 * the zero-byte pattern of UTF-16, UTF-8 validity, then GB18030. UTF-16 and GB18030 go through ICU
 * into UTF-16 units, which are then encoded as UTF-8. Where ICU reports a failure, the bytes are
 * read as lossy UTF-8 instead.
 */
#include "base/session_text.h"

#include <unicode/ucnv.h>

#include <limits>
#include <memory>

#include "base/unicode.h"

namespace korvane::base {
namespace {

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_of(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 3 / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the ++i consumes the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

// ICU's default callback puts U+FFFD for each malformed sequence, as the readers want.
std::string decode_with(const char* encoding, std::string_view bytes) {
  // ICU takes lengths as int32_t; longer input is cut at 0x40000000 bytes, so that the unit count,
  // one larger, still fits.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2))
    bytes = bytes.substr(0, 0x40000000);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(encoding, &status));
  if (U_FAILURE(status)) return utf8_lossy(bytes);
  // Each byte gives at most one unit, a trailing partial sequence one more.
  std::u16string units(bytes.size() + 1, u'\0');
  const int32_t n =
      ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return utf8_lossy(bytes);
  units.resize(static_cast<std::size_t>(n));
  return utf8_of(units);
}

}  // namespace

std::string decode_session_text(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return utf8_lossy(bytes.substr(3));
  if (bytes.size() >= 2) {
    if (at(0) == 0xFF && at(1) == 0xFE) return decode_with("UTF-16LE", bytes.substr(2));
    if (at(0) == 0xFE && at(1) == 0xFF) return decode_with("UTF-16BE", bytes.substr(2));
    // This must come before the UTF-8 check: zero bytes are valid UTF-8, so an unmarked "h\0i\0"
    // would pass there unchanged.
    if (at(0) != 0 && at(1) == 0) return decode_with("UTF-16LE", bytes);
    if (at(0) == 0 && at(1) != 0) return decode_with("UTF-16BE", bytes);
  }
  // Tried before GB18030, which would read the UTF-8 pair C3 A9 as one unrelated two-byte
  // character.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decode_with("GB18030", bytes);
}

}  // namespace korvane::base
