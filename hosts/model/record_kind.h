#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::hosts {

// A kind of synced record: one of the named kinds, a secret kind that carries its text,
// or another well-formed kind name. Kinds order by their names, byte by byte.
struct RecordKind {
  std::string name;
  bool is_secret() const { return name == "secret" || name.starts_with("secret."); }
  auto operator<=>(const RecordKind&) const = default;
};

// None unless the text is 1 to 32 bytes of [a-z0-9_.] starting with a letter.
std::optional<RecordKind> parse_record_kind(std::string_view text);

struct PendingMark {
  RecordKind kind;
  std::string id;
  auto operator<=>(const PendingMark&) const = default;
};

}  // namespace korvane::hosts
