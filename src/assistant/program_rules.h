#pragma once

// The programs that can write a file, run code or reach another machine through their
// arguments or their input, each with the options and commands it is known to take that
// only read. Whatever else such a program is given counts against the command:
//
//   known_program_risk("curl", {"-s", "URL"}, false)                  // none
//   known_program_risk("curl", {"-o", "/home/u/.bashrc", "URL"}, false)  // Changes
//   known_program_risk("tar", {"-tf", "x.tar"}, false)                // none
//   known_program_risk("git", {"checkout", "--", "."}, false)         // Changes
//   known_program_risk("uptime", {}, false)                           // none: not such a program

#include <optional>
#include <span>
#include <string_view>

#include "assistant/program_options.h"
#include "assistant/risk.h"

namespace korvane::assistant {

// One program's rule: what it does with the words after it; `fed` when a pipe or an input
// redirection feeds it.
struct KnownProgram {
  std::string_view name;
  std::optional<RiskReason> (*risk)(ProgramWords rest, bool fed);
};

// What a rule says: none when the program only reads, else why it does not.
using RuleRisk = std::optional<RiskReason>;
inline constexpr RuleRisk kReads = std::nullopt;
inline constexpr RuleRisk kChanges = RiskReason::Changes;
inline RuleRisk changes_unless(bool reads) {
  return reads ? kReads : kChanges;
}

// The families, each in a file of its own.
std::span<const KnownProgram> writing_programs();
std::span<const KnownProgram> git_program();
std::span<const KnownProgram> code_runners();
std::span<const KnownProgram> database_shells();
std::span<const KnownProgram> system_tools();

// A program every option of which only reads and shows (ls, grep, df): no rule is needed.
bool is_plain_reader(std::string_view name);

// The rule of the program named `name` (its file name); none for a program no rule knows.
const KnownProgram* known_program(std::string_view name);

// What such a program does with its words; none when it only reads, or when no rule knows it.
std::optional<RiskReason> known_program_risk(std::string_view name, ProgramWords rest, bool fed);

// A variable that gives one of these programs options or a file of them (TAR_OPTIONS,
// RIPGREP_CONFIG_PATH): set for one command, the rules above do not see what it says.
bool gives_program_options(std::string_view variable);

}  // namespace korvane::assistant
