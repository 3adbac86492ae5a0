#pragma once

// One part of a command line's judgement at a time, for a test's table of lines: the
// program reads the whole judgement at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/risk.h"

namespace korvane::assistant {

// None when the line is not risky.
inline std::optional<RiskReason> command_risk(std::string_view line) {
  return judge_command_line(line).risk;
}

// Whether command_risk gives a reason.
inline bool judge_command(std::string_view line) {
  return command_risk(line).has_value();
}

// The kinds of judge_command_line.
inline std::optional<std::vector<std::string>> command_kinds(std::string_view line) {
  return judge_command_line(line).kinds;
}

}  // namespace korvane::assistant
