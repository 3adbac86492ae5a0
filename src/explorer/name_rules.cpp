/*
 * Tests a typed name against the rules in a fixed order and returns the first one it breaks, or
 * nothing when it passes.
 */
#include "explorer/name_rules.h"

#include <algorithm>

#include "base/unicode.h"

namespace korvane::explorer {

std::optional<NameRefusal> check_entry_name(std::string_view name, const std::optional<std::string>& current,
                                            const std::vector<std::string>& existing) {
  if (base::trim_unicode_white(name).empty()) return NameRefusal::Empty;
  if (name == "." || name == "..") return NameRefusal::Dots;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return NameRefusal::Slash;
  // Comes before the search of `existing`, where a renamed item finds its own name too: the other
  // way round, an untouched name would come back as Exists.
  if (current && name == *current) return NameRefusal::Unchanged;
  if (std::ranges::find(existing, name) != existing.end()) return NameRefusal::Exists;
  return std::nullopt;
}

}  // namespace korvane::explorer
