#pragma once

// A JSON value written as block-style YAML for reading. Every string that would read back
// as another type (a number, a boolean or null in YAML 1.2's core schema, or 1.1's yes, no,
// on and off) is quoted, so a YAML reader gives the same JSON again.

#include <expected>
#include <string>
#include <string_view>

#include "kubernetes/model.h"

namespace korvane::kubernetes {

std::expected<std::string, std::string> json_to_yaml_text(const Json& value);
// Whether `text` may stand unquoted as a YAML string.
bool yaml_plain_safe(std::string_view text);

}  // namespace korvane::kubernetes
