#include "sync/record_kind.h"

#include <array>

namespace korvane::sync {

namespace {

constexpr std::array<std::string_view, 16> kKnown = {
    "group",
    "credential",
    "host",
    "bookmark",
    "forward",
    "snippet_category",
    "snippet",
    "ai_provider",
    "secret.password",
    "secret.proxy",
    "secret.credential",
    "secret.passphrase",
    "secret.private_key",
    "secret.totp",
    "secret.login_rule",
    "secret.ai_key",
};

bool secret_name(std::string_view name) {
  return name == "secret" || name.starts_with("secret.");
}

}  // namespace

KindCase RecordKind::kind_case() const {
  for (std::size_t i = 0; i < kKnown.size(); ++i) {
    if (kKnown[i] == name) return static_cast<KindCase>(i);
  }
  return secret_name(name) ? KindCase::other_secret : KindCase::other;
}

bool RecordKind::is_secret() const {
  return secret_name(name);
}

std::optional<RecordKind> parse_record_kind(std::string_view name) {
  if (name.empty() || name.size() > 32) return std::nullopt;
  if (name[0] < 'a' || name[0] > 'z') return std::nullopt;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return std::nullopt;
  }
  return RecordKind{std::string(name)};
}

std::string_view fmt_record_kind(const RecordKind& kind) {
  return kind.name;
}

}  // namespace korvane::sync
