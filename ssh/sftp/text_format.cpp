/*
 * Turns file bytes into UTF-8 editor text and back, with the format needed to save them in the
 * same form. decode_text rejects early zero bytes, takes valid UTF-8 as it is and hands the rest
 * to detect_text_encoding, which accepts a guess only if encoding the decoded text gives the same
 * bytes. encode_for_save restores the line endings first and then the encoding. ICU converters are
 * opened to stop at an error, so a character that does not fit is reported and not replaced.
 */
#include "ssh/sftp/text_format.h"

#include <uchardet.h>

#include "base/unicode.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace korvane::ssh::sftp {
namespace {

// Only this many leading bytes are searched for zero: one at index 8191 rejects the file, one at
// 8192 does not.
constexpr std::size_t kTextCheckBytes = 8192;

Error not_text() {
  return TextOpenError{TextOpenError::Kind::NotText, 0};
}

// Matches are taken left to right and the inserted text is not searched again. from must not be
// empty, or pos would stop advancing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const auto at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// ICU substitutes bad input by default. The STOP callbacks turn it into a failure status in both
// directions, which the round-trip check and the search for an unencodable character rely on.
// Returns null for a name ICU does not know.
Converter open_strict(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(std::string(name).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return U_FAILURE(status) ? nullptr : std::move(c);
}

// The bytes in `encoding` as UTF-8, or nullopt at the first malformed sequence.
std::optional<std::string> decode_strict(std::string_view encoding, std::string_view bytes) {
  auto from = open_strict(encoding);
  if (!from) return std::nullopt;
  std::u16string units(bytes.size() * 2 + 16, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const auto n = ucnv_toUChars(from.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                               bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // A buffer that is too small is a failure status too, so cut-off text is not returned.
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(n));
  std::string out;
  // A single UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its
  // two units.
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    base::append_utf8(out, c);
  }
  return out;
}

// UTF-8 text to code points.
std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(base::next_char_lossy(s, i));
  return out;
}

// Code points above U+FFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give D83D and lower ten bits 0x200 give DE00.
std::u16string utf16_of(std::u32string_view cps) {
  std::u16string out;
  for (char32_t c : cps) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::optional<std::string> encode_units(UConverter* c, std::u16string_view units) {
  // One converter serves the whole text and then single characters, so each call starts from the
  // initial state.
  ucnv_reset(c);
  std::string out(units.size() * 4 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const auto n =
      ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const UChar*>(units.data()),
                      static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// uchardet's names in the Encoding Standard's spelling, for the ones it guesses.
std::string standard_name(std::string guess) {
  // Names are compared in upper case, so the detector's own spelling does not matter. A name
  // without a rule here is returned in upper case.
  std::string upper = guess;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (upper == "SHIFT_JIS") return "Shift_JIS";
  if (upper.starts_with("WINDOWS-")) return "windows-" + upper.substr(8);
  // All three become GBK, and detect_text_encoding then tries GB18030 as well if GBK fails the
  // round trip.
  if (upper == "GB18030" || upper == "GBK" || upper == "GB2312") return "GBK";
  if (upper == "BIG5") return "Big5";
  if (upper == "MAC-CYRILLIC") return "x-mac-cyrillic";
  return upper;
}

}  // namespace

std::expected<std::string, char32_t> encode_without_replacement(std::string_view encoding, std::string_view text) {
  std::string name(encoding);
  // The Encoding Standard writes UTF-16 and the replacement encoding out as UTF-8.
  if (name == "UTF-8" || name == "UTF-16LE" || name == "UTF-16BE" || name == "replacement") return std::string(text);
  auto c = open_strict(name);
  // Without a converter no character can be encoded, so the first one is reported, or U+0000 for
  // empty text.
  if (!c) return std::unexpected(text.empty() ? U'\0' : code_points(text).front());
  const auto cps = code_points(text);
  // The whole text is tried in one call; the slower search by character runs only after that has
  // failed.
  if (auto whole = encode_units(c.get(), utf16_of(cps))) return *whole;
  // Find the first character the encoding can't hold.
  for (char32_t cp : cps)
    if (!encode_units(c.get(), utf16_of(std::u32string_view(&cp, 1)))) return std::unexpected(cp);
  // Reached when each character encodes alone but the whole text did not; the first one stands in
  // as the answer.
  return std::unexpected(cps.empty() ? U'\0' : cps.front());
}

std::optional<std::pair<std::string, std::string>> detect_text_encoding(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  if (!detector) return std::nullopt;
  std::string guess;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector);
    // Copied into a string here because the returned pointer belongs to the detector, which is
    // deleted next.
    guess = uchardet_get_charset(detector);
  }
  uchardet_delete(detector);
  if (guess.empty()) return std::nullopt;
  const std::string first = standard_name(guess);
  std::vector<std::string> candidates{first};
  if (first == "GBK") candidates.push_back("GB18030");
  for (const auto& name : candidates) {
    auto text = decode_strict(name, bytes);
    if (!text) continue;
    auto back = encode_without_replacement(name, *text);
    // A wrong guess can still decode without an error, so the candidate must also give back the
    // same bytes; otherwise a save could change parts of the file nobody edited.
    if (back && *back == bytes) return std::pair{std::move(*text), name};
  }
  return std::nullopt;
}

Result<DecodedText> decode_text(std::vector<std::uint8_t> bytes) {
  const auto look = std::min(bytes.size(), kTextCheckBytes);
  if (std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(look), 0) !=
      bytes.begin() + static_cast<std::ptrdiff_t>(look))
    return std::unexpected(not_text());
  DecodedText out;
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (view.size() >= 3 && view.starts_with("\xEF\xBB\xBF")) {
    view.remove_prefix(3);
    out.format.bom = true;
  }
  if (base::is_valid_utf8(view)) {
    out.text.assign(view);
  } else {
    // The mark already claims UTF-8, so invalid bytes after it are not offered to the detector.
    if (out.format.bom) return std::unexpected(not_text());
    auto detected = detect_text_encoding(view);
    if (!detected) return std::unexpected(not_text());
    out.text = std::move(detected->first);
    out.format.encoding = std::move(detected->second);
  }
  std::size_t crlf = 0, lf = 0;
  for (std::size_t i = 0; i < out.text.size(); ++i) {
    if (out.text[i] != '\n') continue;
    ++lf;
    if (i > 0 && out.text[i - 1] == '\r') ++crlf;
  }
  // CR LF is folded to LF only if every LF has a CR before it. "a\r\nb\nc" counts lf 2 and crlf 1,
  // so its text stays as it is and is marked mixed. A CR without an LF counts as neither.
  if (crlf > 0 && crlf == lf) {
    out.text = replace_all(out.text, "\r\n", "\n");
    out.format.crlf = true;
  } else if (crlf > 0) {
    out.format.mixed_line_endings = true;
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Unencodable> encode_for_save(std::string_view text, const TextFormat& format) {
  std::string lines;
  if (format.crlf)
    lines = replace_all(replace_all(text, "\r\n", "\n"), "\n", "\r\n");
  else if (format.mixed_line_endings)
    lines = std::string(text);
  else
    lines = replace_all(text, "\r\n", "\n");
  std::vector<std::uint8_t> out;
  if (format.encoding == "UTF-8") {
    if (format.bom) out = {0xEF, 0xBB, 0xBF};
    out.insert(out.end(), lines.begin(), lines.end());
    return out;
  }
  auto encoded = encode_without_replacement(format.encoding, lines);
  if (!encoded) return std::unexpected(Unencodable{format.encoding, encoded.error()});
  out.assign(encoded->begin(), encoded->end());
  return out;
}

}  // namespace korvane::ssh::sftp
