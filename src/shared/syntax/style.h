#pragma once

// What a highlighted stretch of text is, as the editor colours it. Query captures map onto
// these by their dotted names ("keyword.conditional" is a keyword).

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::syntax {

enum class Style : std::uint8_t {
  Plain,  // "@none": unstyled even inside a styled node
  Keyword,
  String,
  StringSpecial,
  Escape,
  Comment,
  Number,
  Constant,
  Type,
  Function,
  Property,
  Variable,
  Operator,
  Punctuation,
  Tag,
  Attribute,
  Heading,
  Link,
  Raw,
  Emphasis,
  Strong,
  Inserted,
  Deleted,
  Error,
};
inline constexpr int kStyleCount = static_cast<int>(Style::Error) + 1;

// The style of a capture name; none for names that mark no colour ("spell", "_private").
std::optional<Style> style_of_capture(std::string_view capture);

}  // namespace korvane::syntax
