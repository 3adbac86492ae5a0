#pragma once

// Highlight rules over terminal text: colour runs of one line, and the colour of each
// visible cell.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/compiled_highlight_rules.h"
#include "vt/terminal.h"

namespace korvane::terminal {

struct HighlightSpan {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  std::uint32_t color = 0;
  bool operator==(const HighlightSpan&) const = default;
};

// Where rules overlap the one higher in the list wins, byte by byte; neighbouring bytes
// of one colour make one span.
std::vector<HighlightSpan> find_highlight_matches(const settings::CompiledHighlightRules& rules, std::string_view text);

bool has_compiled_rule(const settings::CompiledHighlightRules& rules);

// One entry per visible cell (rows x columns, row by row): the colour of the rule that
// marks it. Empty on the alternate screen or without a compiled rule. Terminal locked.
std::vector<std::optional<std::uint32_t>> visible_highlight_colors(const vt::Terminal& term,
                                                                   const settings::CompiledHighlightRules& rules);

}  // namespace korvane::terminal
