#pragma once

// What a shell command line that the model wants to run would do, read from its text alone:
// whether it is risky (it may delete, overwrite, stop or escalate, or it hides what it
// runs; it may read or send secrets; it may let another machine in), why, and which kinds
// of program it runs. The splitter models plain POSIX command lines
// only; whatever it does not model (subshells, groups, command substitution, here-documents,
// compound commands) makes it give up, and giving up always counts against the command.
// So does a program word that cannot be a program's name as written: one beyond ASCII (a
// look-alike letter, an invisible or bidi character), or one that differs from a program
// the judge knows only by the case of its letters ("RM", "Sudo").
//
//   judge_command_line("ls -la > /dev/null 2>&1").risk          // none
//   judge_command_line("echo $(id)").risk                       // a reason: not split
//   judge_command_line("cd /srv && git pull | tee log").kinds   // {"git", "tee"}
//   judge_command_line("bash -c 'ls'").kinds                    // nullopt
//   judge_command_line("git status")           // {.risk = none, .kinds = {"git"}}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::assistant {

// One simple command: its words with quotes and escapes resolved, the files its output
// redirections name and those its input redirections read, in order, and whether a pipe
// feeds it. Then what the shell would still expand: the words, targets and inputs that an
// unquoted "*", "?" or "[" makes file patterns (as patterns: a quoted or escaped one of
// these characters, or a backslash, stands after a backslash), and the positions in `words`
// of those where an unquoted or double-quoted "$" expands.
struct CommandSegment {
  std::vector<std::string> words;
  std::vector<std::string> targets;
  std::vector<std::string> inputs;
  bool piped = false;
  std::vector<std::string> patterns;
  std::vector<std::size_t> expanding;
  bool operator==(const CommandSegment&) const = default;
};

// At least one segment (possibly empty ones); nullopt where the line leaves the model.
std::optional<std::vector<CommandSegment>> split_command(std::string_view line);

// Why a line is risky, for the user's warning; the later the weightier, and a line that
// is risky for several reasons is shown the weightiest.
enum class RiskReason : std::uint8_t {
  Changes,       // deletes, overwrites, stops or escalates, or hides what it runs
  Secrets,       // reads or sends keys, passwords, logins or the environment
  RemoteAccess,  // forwards ports, listens, hands a shell out or lets a key in
};

// The verdict on a line and the kinds of program it runs, from one split of it, in time
// linear in its length. `risk` is none when the line is not risky; `kinds` are the distinct
// kinds in order of first appearance (a program word as written, after any privilege prefix
// such as "sudo "), none when the line cannot be reduced to kinds, never an empty list.
struct CommandJudgement {
  std::optional<RiskReason> risk;
  std::optional<std::vector<std::string>> kinds;
  bool operator==(const CommandJudgement&) const = default;
};

CommandJudgement judge_command_line(std::string_view line);

// A file whose contents are keys, passwords or logins, judged by its path alone.
bool is_sensitive_path(std::string_view path);

// NAME=value with NAME an ASCII letter or "_" followed by letters, digits or "_".
bool is_assignment(std::string_view word);

// The words after `wrapper` without the wrapper's own options; the first one left is the
// program it runs, none when nothing is left.
std::span<const std::string> skip_wrapper_options(std::string_view wrapper, std::span<const std::string> words);

}  // namespace korvane::assistant
