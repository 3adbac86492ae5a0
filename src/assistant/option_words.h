#pragma once

// A program's words read against the options it is known to take, for the risk check: an
// option it does not list, or one whose value is missing, leaves the words unread, so that
// what the check does not know counts against the command.
//
//   constexpr std::string_view longs[] = {"output=", "silent"};
//   const OptionTable curl{.flags = "sS", .values = "o", .longs = longs};
//   read_options(curl, {"-so", "out", "URL"})    // -s, -o "out"; the operand "URL"
//   read_options(curl, {"--output=x", "URL"})    // --output "x"; the operand "URL"
//   read_options(curl, {"--config", "c"})        // nullopt: --config is not listed

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/program_options.h"

namespace korvane::assistant {

// The options a program takes: short letters that stand alone and those that take a value
// (the rest of their word, or the next word), and long ones written "name" (alone), "name="
// (a value, attached with "=" or the next word) or "name?" (a value only when attached);
// `attached` letters take the rest of their word only, which may be empty (mysql's -p).
// With `single_dash`, a long option may also be written with one dash (-name), as find and
// sqlite3 take them; short letters are then not read. With `first_operand_ends`, the first
// operand ends the options (what follows it is operands, as a command's own words).
struct OptionTable {
  std::string_view flags;
  std::string_view values;
  std::span<const std::string_view> longs;
  std::string_view attached = {};
  bool single_dash = false;
  bool first_operand_ends = false;
};

// One option read: its short letter or its long name (without dashes), and its value.
struct OptionWord {
  char letter = 0;
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

struct ReadWords {
  std::vector<OptionWord> options;
  std::vector<std::string_view> operands;

  // Whether the short letter or the long name was given.
  bool has(char letter, std::string_view name = {}) const;
  // Whether any value of the short letter or the long name is outside `allowed`.
  bool any_value_outside(char letter, std::string_view name, std::span<const std::string_view> allowed) const;
};

// nullopt when a word is an option the table does not list or a value is missing. A word
// "--" ends the options; "-" alone is an operand.
std::optional<ReadWords> read_options(const OptionTable& table, ProgramWords words);

bool is_one_of(std::string_view word, std::span<const std::string_view> list);

// Words that only ask a program for its version or its help, and at least one of them.
bool asks_version_or_help(ProgramWords words);

// Where output sent to a file is no file at all: the standard output and the null device.
bool harmless_output(std::string_view path);
inline constexpr std::string_view kHarmlessOutputs[] = {"-", "/dev/null", "/dev/stdout", "/dev/stderr"};

}  // namespace korvane::assistant
