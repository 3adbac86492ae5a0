#include "base/shown_text.h"

#include <cstdio>

#include "base/unicode.h"

namespace korvane::base {
namespace {

void append_escape(std::string& out, char32_t c) {
  char escaped[12];
  if (c < 0x80)
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
  else if (c <= 0xFFFF)
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
  else
    std::snprintf(escaped, sizeof escaped, "\\U%08x", static_cast<unsigned>(c));
  out += escaped;
}

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_joiner(char32_t c) {
  return c == 0x200C || c == 0x200D;
}

// A joiner draws something only between two characters of the scripts and emoji that use
// it; elsewhere (between ASCII letters, at either end) it only hides inside a name.
bool joins(char32_t before, char32_t after) {
  // The 0 that shown_text passes for a missing or invalid neighbour fails the first test, so a
  // joiner at either end is escaped; so are two joiners in a row.
  const auto takes = [](char32_t c) { return c >= 0x80 && !is_joiner(c) && !is_hidden_format_char(c); };
  return takes(before) && takes(after);
}

template <class Escaped>
std::string escape_where(std::string_view text, Escaped escaped) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto step = utf8_step(text, i);
    if (step.valid && escaped(step.c))
      append_escape(out, step.c);
    else
      out.append(text, i, step.size);
    i += step.size;
  }
  return out;
}

}  // namespace

bool is_control_char(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The joiners U+200C and U+200D are absent here because shown_text judges them by their
// neighbours.
bool is_hidden_format_char(char32_t c) {
  return is_bidi_control(c) || c == 0x00AD || c == 0x180E || c == 0x200B || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x206A && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xE0001 ||
         (c >= 0xE0020 && c <= 0xE007F);
}

std::string escaped_controls(std::string_view text) {
  return escape_where(text, is_control_char);
}

std::string shown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t before = 0;  // the code point before, 0 at the start or after an invalid byte
  std::size_t i = 0;
  while (i < text.size()) {
    const auto step = utf8_step(text, i);
    const std::size_t next_at = i + step.size;
    char32_t after = 0;
    if (next_at < text.size()) {
      const auto next = utf8_step(text, next_at);
      if (next.valid) after = next.c;
    }
    const bool escaped = step.valid && (is_control_char(step.c) || is_hidden_format_char(step.c) ||
                                        (is_joiner(step.c) && !joins(before, after)));
    if (escaped)
      append_escape(out, step.c);
    else
      out.append(text, i, step.size);
    before = step.valid ? step.c : 0;
    i = next_at;
  }
  return out;
}

}  // namespace korvane::base
