#pragma once

// A reply's JSON text read into a value without letting the reader throw: a number out of
// range or a broken text is a message with the line and column where it stopped, and
// nesting deeper than kMaxJsonDepth is refused while reading, before any code that walks
// the value (copies, comparison, the YAML writer) recurses into it.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

// Arrays and objects inside one another; the YAML writer and reader take as many.
inline constexpr std::size_t kMaxJsonDepth = 200;

// The error is a text in the interface language (the reader's own message for a broken text).
std::expected<Json, std::string> read_json_text(std::string_view text);

}  // namespace korvane::kubernetes
