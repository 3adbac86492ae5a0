#pragma once

// The keyword rules in the form terminals apply them. Only the record and its one rule,
// not the settings record: the Qt-free terminal engine reads it without the settings
// module that compiles it (highlight_rules.h).

#include <re2/re2.h>

#include <memory>
#include <vector>

#include "settings/highlight_rule.h"

namespace korvane::settings {

// The rules as terminals apply them: one compiled pattern (or none) per rule.
struct CompiledHighlightRules {
  bool enabled = false;
  std::vector<HighlightRule> rules;
  std::vector<std::shared_ptr<const re2::RE2>> patterns;  // null: the rule does not apply
};

}  // namespace korvane::settings
