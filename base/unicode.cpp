/*
 * Decodes UTF-8 and builds on that the checks, trimming, splitting and case folding of text.
 * utf8_step is the one decoder: the strict and the lossy readers wrap it, and the white space
 * functions walk with the lossy one, so broken bytes count as visible text. Character categories
 * and full lower-casing come from ICU; the ASCII functions use no tables or locale.
 */
#include "base/unicode.h"
#include "base/unicode_marks.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace korvane::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The range the second byte must fall in after `lead`, and the sequence length; length 0
// for a byte that starts nothing.
struct Lead {
  std::size_t size;
  unsigned char low, high;
  char32_t bits;
};

// Only the second byte's range depends on the lead. After E0 it starts at A0, because E0 80 would
// spell a character that fits in two bytes. C0, C1, F5 and above, and lone continuation bytes
// reach the last return.
Lead lead_of(unsigned char b) {
  if (b < 0x80) return {1, 0, 0, b};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, char32_t(b & 0x1F)};
  if (b == 0xE0) return {3, 0xA0, 0xBF, char32_t(b & 0x0F)};
  if (b == 0xED) return {3, 0x80, 0x9F, char32_t(b & 0x0F)};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, char32_t(b & 0x0F)};
  if (b == 0xF0) return {4, 0x90, 0xBF, char32_t(b & 0x07)};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, char32_t(b & 0x07)};
  if (b == 0xF4) return {4, 0x80, 0x8F, char32_t(b & 0x07)};  // nothing past U+10FFFF
  return {0, 0, 0, 0};
}

}  // namespace

// Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC. The
// caller must keep `pos` inside the text, since the first byte is read unchecked.
Utf8Step utf8_step(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const Lead lead = lead_of(byte(0));
  if (lead.size == 0) return {kReplacement, 1, false};
  char32_t c = lead.bits;
  for (std::size_t k = 1; k < lead.size; ++k) {
    if (pos + k >= text.size()) return {kReplacement, k, false};
    const unsigned char b = byte(k);
    const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
    // The size is k, so the byte that did not fit is not consumed and starts the next step. E2 28
    // A1 gives one invalid step, then "(", then another invalid step.
    if (b < low || b > high) return {kReplacement, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, lead.size, true};
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  const Utf8Step step = utf8_step(text, pos);
  if (!step.valid) return std::nullopt;
  pos += step.size;
  return step.c;
}

char32_t next_char_lossy(std::string_view text, std::size_t& i) {
  const Utf8Step step = utf8_step(text, i);
  i += step.size;
  return step.c;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (!decode_utf8(text, pos)) return false;
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.valid)
      out.append(bytes.substr(i, step.size));
    else
      append_utf8(out, kReplacement);
    i += step.size;
  }
  return out;
}

// Steps over a single byte on failure, unlike utf8_lossy: "a" followed by the cut sequence E2 82
// counts as 3, though the lossy text has two characters.
std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n)
    if (!decode_utf8(text, pos)) ++pos;
  return n;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white(std::string_view text, bool front, bool back) {
  std::size_t begin = 0, end = text.size();
  // The end of the last character that is not white space, found walking forward so that
  // invalid bytes are taken as the decoder takes them.
  std::size_t last_kept = 0;
  // Tells "nothing kept yet" from a kept character at offset 0, which `begin` alone could not.
  bool seen_kept = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const bool white = is_unicode_white_space(next_char_lossy(text, i));
    if (!white) {
      if (!seen_kept) begin = at;
      seen_kept = true;
      last_kept = i;
    }
  }
  // All white, or empty. Trimming the front leaves an empty view at the end of the text, trimming
  // only the back one at its start, and trimming neither gives the text unchanged.
  if (!seen_kept) return front ? text.substr(text.size()) : (back ? text.substr(0, 0) : text);
  if (!front) begin = 0;
  if (back) end = last_kept;
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  // Up to the first character that is not white space, not through a long text.
  for (std::size_t i = 0; i < text.size();)
    if (!is_unicode_white_space(next_char_lossy(text, i))) return false;
  return true;
}

// `start` is npos between runs and the offset of the run's first byte inside one. The pieces are
// views into `text`, so they must not outlive its bytes. Leading, trailing and repeated white
// space yields no empty pieces.
std::vector<std::string_view> split_unicode_white(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const bool white = is_unicode_white_space(next_char_lossy(text, i));
    if (white && start != std::string_view::npos) {
      out.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = at;
    }
  }
  // A run that reaches the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// The macro turns the category into one bit, so a single AND tests all the categories in the mask.
bool is_unicode_letter_or_number(char32_t c) {
  return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_unicode_combining_mark(char32_t c) {
  return (U_GET_GC_MASK(UChar32(c)) & (U_GC_MN_MASK | U_GC_MC_MASK)) != 0;
}

// The root locale keeps the result the same under any user's language; Turkish rules would turn
// "I" into a dotless i. The byte length may change.
std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

namespace {
// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences stay whole.
char ascii_lower_char(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

}  // namespace korvane::base
