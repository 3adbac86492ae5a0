/*
 * Turns a query's capture name into a style by exact lookup in a constant table, shortening the
 * name by one dotted segment after each miss. An entry such as "string" thus serves all of its
 * subnames, except those for which a longer entry is found first. A name mapped to Plain still has
 * a style, which differs from the empty result given when nothing matches.
 */
#include "shared/syntax/style.h"

#include <array>
#include <utility>

namespace korvane::syntax {
namespace {

using Entry = std::pair<std::string_view, Style>;

// The longest listed prefix (by whole dotted segments) decides.
constexpr std::array kStyles = {
    Entry{"none", Style::Plain},
    Entry{"keyword", Style::Keyword},
    Entry{"conditional", Style::Keyword},
    Entry{"repeat", Style::Keyword},
    Entry{"include", Style::Keyword},
    Entry{"exception", Style::Keyword},
    Entry{"storageclass", Style::Keyword},
    Entry{"string", Style::String},
    Entry{"character", Style::String},
    Entry{"string.special", Style::StringSpecial},
    Entry{"string.regex", Style::StringSpecial},
    Entry{"string.regexp", Style::StringSpecial},
    Entry{"string.escape", Style::Escape},
    Entry{"escape", Style::Escape},
    Entry{"comment", Style::Comment},
    Entry{"number", Style::Number},
    Entry{"float", Style::Number},
    Entry{"boolean", Style::Constant},
    Entry{"constant", Style::Constant},
    Entry{"type", Style::Type},
    Entry{"constructor", Style::Type},
    Entry{"namespace", Style::Type},
    Entry{"module", Style::Type},
    Entry{"function", Style::Function},
    Entry{"method", Style::Function},
    Entry{"property", Style::Property},
    Entry{"field", Style::Property},
    Entry{"variable", Style::Plain},
    Entry{"variable.builtin", Style::Variable},
    Entry{"variable.parameter", Style::Variable},
    Entry{"parameter", Style::Variable},
    Entry{"operator", Style::Operator},
    Entry{"punctuation", Style::Punctuation},
    Entry{"punctuation.special", Style::Operator},
    Entry{"tag", Style::Tag},
    Entry{"attribute", Style::Attribute},
    Entry{"label", Style::Attribute},
    Entry{"embedded", Style::Plain},
    Entry{"markup", Style::Plain},
    Entry{"markup.heading", Style::Heading},
    Entry{"text.title", Style::Heading},
    Entry{"markup.link", Style::Link},
    Entry{"text.uri", Style::Link},
    Entry{"text.reference", Style::Link},
    Entry{"markup.raw", Style::Raw},
    Entry{"text.literal", Style::Raw},
    Entry{"markup.italic", Style::Emphasis},
    Entry{"text.emphasis", Style::Emphasis},
    Entry{"markup.strong", Style::Strong},
    Entry{"markup.bold", Style::Strong},
    Entry{"text.strong", Style::Strong},
    Entry{"markup.list", Style::Punctuation},
    Entry{"markup.quote", Style::Comment},
    Entry{"diff.plus", Style::Inserted},
    Entry{"diff.minus", Style::Deleted},
    Entry{"diff.delta", Style::Keyword},
    Entry{"error", Style::Error},
};

// Compares whole names, so "stringy" does not match "string". Were a key listed twice, the first
// entry would win.
std::optional<Style> exact(std::string_view name) {
  for (const auto& [key, style] : kStyles) {
    if (key == name) return style;
  }
  return std::nullopt;
}

}  // namespace

// "string.special.path" is not listed, so it is cut to "string.special", which gives StringSpecial
// before "string" is ever tried. "variable.member" falls back to "variable" and gives Plain.
std::optional<Style> style_of_capture(std::string_view capture) {
  std::string_view name = capture;
  // An empty capture name skips the loop and has no style; so does a name such as ".x" once its
  // only segment is cut off.
  while (!name.empty()) {
    if (auto style = exact(name)) return style;
    const auto dot = name.rfind('.');
    // With no dot left there is no shorter name to try, so an unlisted single segment such as
    // "spell" ends without a style.
    if (dot == std::string_view::npos) break;
    // Cutting at the last dot removes the dot as well, so the next lookup sees a clean name made
    // of whole segments.
    name = name.substr(0, dot);
  }
  return std::nullopt;
}

}  // namespace korvane::syntax
