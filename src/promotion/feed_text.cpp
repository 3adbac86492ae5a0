/*
 * Cleans the texts of the notices feed and picks the one to show. A JSON value goes through
 * read_localized_text, which passes each string to normalize_feed_text and keeps what survives;
 * text_for_locale later chooses from that result. The functions share no state, and unusable input
 * gives none instead of an error.
 */
#include "promotion/feed_text.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace korvane::promotion {
namespace {

// Counted in decoded characters, not bytes: 120 Chinese characters take 360 bytes and still fit.
constexpr std::size_t kMaxCharacters = 120;

// Decodes one UTF-8 character at `i`; invalid bytes count as one character each.
char32_t next_char(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts as a single byte, which keeps the loop below
  // from reading past the end.
  if (i + length > s.size()) length = 1;
  // Keeps the payload bits of the lead byte. For E6 96 87 the length is 3, the mask 0x0F and the
  // start value 6; the two following bytes make it 0x6587.
  char32_t c = length == 1 ? b : (b & (0xFF >> (length + 1)));
  for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += length;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A member that is missing, no string or unusable is simply none, so one bad language does not
// spoil the others.
std::optional<std::string> clean_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return normalize_feed_text(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<std::string> normalize_feed_text(std::string_view text) {
  std::string result;
  std::size_t characters = 0;
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto start = i;
    const auto c = next_char(text, i);
    if (is_white_space(c)) {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing blanks never reach the result.
      pending_space = !result.empty();
      continue;
    }
    if (pending_space) {
      result += ' ';
      ++characters;
      pending_space = false;
    }
    result.append(text.substr(start, i - start));
    ++characters;
  }
  // The length is tested after cleaning: joined inner spaces count, trimmed ones do not.
  if (result.empty() || characters > kMaxCharacters) return std::nullopt;
  return result;
}

std::optional<LocalizedText> read_localized_text(const nlohmann::json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) {
    auto text = normalize_feed_text(value->get_ref<const std::string&>());
    if (!text) return std::nullopt;
    return LocalizedText(std::move(*text));
  }
  if (!value->is_object()) return std::nullopt;
  PerLanguageText per{clean_member(*value, "zh-CN"), clean_member(*value, "en"), clean_member(*value, "ja")};
  if (!per.zh_cn && !per.en && !per.ja) return std::nullopt;
  return LocalizedText(std::move(per));
}

std::optional<std::string> text_for_locale(const LocalizedText& text, std::string_view locale) {
  if (const auto* one = std::get_if<std::string>(&text)) return *one;
  const auto& per = std::get<PerLanguageText>(text);
  if (locale == "zh-CN" && per.zh_cn) return per.zh_cn;
  if (locale == "ja" && per.ja) return per.ja;
  // This may be none although another language has a text.
  return per.en;
}

}  // namespace korvane::promotion
