#pragma once

// What a plain YAML scalar stands for under YAML 1.2's core schema: null, a boolean, an
// integer (decimal, 0x or 0o), a float, or else a string. Quoted scalars are strings and
// never come here.

#include <cstdint>
#include <string_view>
#include <variant>

namespace korvane::base {

struct YamlNull {
  bool operator==(const YamlNull&) const = default;
};
struct YamlString {
  bool operator==(const YamlString&) const = default;
};
// .inf, .nan and integers past 64 bits: numbers that have no exact machine value.
struct YamlNoNumber {
  bool operator==(const YamlNoNumber&) const = default;
};

using YamlPlain = std::variant<YamlNull, bool, std::int64_t, std::uint64_t, double, YamlString, YamlNoNumber>;

YamlPlain resolve_plain(std::string_view text);

}  // namespace korvane::base
