#pragma once

// One keyword rule of the terminal highlight settings, apart from the rest of the record:
// the terminal engine reads the rules without the settings they are kept in.

#include <cstdint>
#include <string>

namespace korvane::settings {

inline constexpr std::uint32_t kDefaultRuleColor = 0xE14646;

struct HighlightRule {
  bool enabled = true;
  std::string pattern;
  std::string note;
  std::uint32_t color = kDefaultRuleColor;  // 0x00RRGGBB
  bool notify = false;
  bool operator==(const HighlightRule&) const = default;
};

}  // namespace korvane::settings
