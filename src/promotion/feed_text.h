#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvane::promotion {

// A text of the notices feed: one text for every language, or one per language.
struct PerLanguageText {
  std::optional<std::string> zh_cn;
  std::optional<std::string> en;
  std::optional<std::string> ja;
  bool operator==(const PerLanguageText&) const = default;
};

using LocalizedText = std::variant<std::string, PerLanguageText>;

// Whitespace runs become one space, the ends are trimmed; none when the result is empty
// or longer than 120 characters.
std::optional<std::string> normalize_feed_text(std::string_view text);

// A string or an object with "zh-CN", "en" and "ja" strings; none for anything else, or
// when no text survives cleaning. `value` is null when the record lacks the field.
std::optional<LocalizedText> read_localized_text(const nlohmann::json* value);

// The text to show in `locale`: its own, else the English one; nothing further.
std::optional<std::string> text_for_locale(const LocalizedText& text, std::string_view locale);

}  // namespace korvane::promotion
