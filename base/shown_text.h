#pragma once

// Text that another machine or user chose (a file, process or unit name, a command),
// made fit to show: what would break a line, act on a terminal, turn the text around
// or hide between letters is written out as an escape, so that what is drawn is what
// the text holds. Only for showing: commands and copies take the text as it is.

#include <string>
#include <string_view>

namespace korvane::base {

// C0, DEL and C1.
bool is_control_char(char32_t c);
// The bidirectional controls (embeddings, overrides, isolates, marks) and the format
// characters that draw nothing (zero width space, word joiner, invisible operators,
// soft hyphen, byte order mark, tags). The joiners U+200C and U+200D are not among them:
// scripts and emoji need them to draw at all, so shown_text escapes them only where they
// join nothing.
bool is_hidden_format_char(char32_t c);

// Each control character as \xNN (C1 as \u0080 ...); the rest as it is.
std::string escaped_controls(std::string_view text);
// Also each hidden format character as \u202e (\U000e0041 beyond U+FFFF). Bytes that are
// not UTF-8 stay for the view's lossy decoding.
std::string shown_text(std::string_view text);

}  // namespace korvane::base
