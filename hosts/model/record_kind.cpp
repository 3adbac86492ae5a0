/*
 * Accepts a record kind name only if its length, first letter and remaining characters are all
 * allowed.
 */
#include "hosts/model/record_kind.h"

namespace korvane::hosts {

std::optional<RecordKind> parse_record_kind(std::string_view text) {
  // Rejecting empty text first makes reading text[0] below valid.
  if (text.empty() || text.size() > 32) return std::nullopt;
  if (text[0] < 'a' || text[0] > 'z') return std::nullopt;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return std::nullopt;
  }
  return RecordKind{std::string(text)};
}

}  // namespace korvane::hosts
