#pragma once

// A YAML text as a tree of scalars, sequences and mappings, for readers that look a few
// values up. Aliases share the node of their anchor rather than copying it, so a text of
// nested aliases stays as small as it is written; nesting is capped at 256 levels.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::host {

struct YamlNode {
  enum class Kind : std::uint8_t { Scalar, Sequence, Mapping };
  Kind kind = Kind::Scalar;
  std::string text;    // a scalar's value
  bool plain = false;  // a plain scalar without a tag: its type comes from the core schema
  std::vector<std::shared_ptr<const YamlNode>> items;  // a mapping's keys and values alternate

  // A mapping's value for a scalar key, or null.
  const YamlNode* get(std::string_view key) const;
  // A scalar that is a string (quoted, tagged "!!str", or plain and no other type).
  std::optional<std::string_view> string() const;
  std::optional<bool> boolean() const;
  std::optional<std::int64_t> integer() const;
};

inline constexpr std::size_t kMaxYamlDepth = 256;

// The documents of the text, in order (an empty text has none). The error is the parser's
// description with " at byte ", the byte offset, " line ", the line and " column ", the
// column, both counted from 1.
std::expected<std::vector<std::shared_ptr<const YamlNode>>, std::string> read_yaml_documents(std::string_view text);

}  // namespace korvane::host
