#pragma once

// The kinds of synced records. A kind is its wire name: one of the known ones, a secret
// kind this program does not know ("secret" or "secret.<more>") or any other well-formed
// name, both kept as text so that such a record travels on unchanged. Kinds order by their
// names byte by byte, never by their case number.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sync {

// The kind's place in the list of kinds; `other_secret` and `other` keep their names.
enum class KindCase : std::uint8_t {
  group = 0,
  credential,
  host,
  bookmark,
  forward,
  snippet_category,
  snippet,
  ai_provider,
  secret_password,
  secret_proxy,
  secret_credential,
  secret_passphrase,
  secret_private_key,
  secret_totp,
  secret_login_rule,
  secret_ai_key,
  other_secret,
  other,
};

struct RecordKind {
  std::string name;  // the wire name, 1 to 32 bytes of [a-z0-9_.] starting with a letter

  KindCase kind_case() const;
  bool is_secret() const;
  auto operator<=>(const RecordKind&) const = default;
};

// None unless the name follows the grammar above.
std::optional<RecordKind> parse_record_kind(std::string_view name);
std::string_view fmt_record_kind(const RecordKind& kind);

}  // namespace korvane::sync
