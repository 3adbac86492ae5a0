// git's commands that only read the work tree, the history and the remotes; every other
// command (checkout, restore, reset, pull, push, commit, stash...) changes one of them, and
// counts as a change. What git runs through its options and settings has a rule of its own.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assistant/option_words.h"
#include "assistant/program_options.h"
#include "assistant/program_rules.h"

namespace korvane::assistant {
namespace {

// The name of an option word, before any "=".
std::string_view option_name(std::string_view word) {
  return word.substr(0, word.find('='));
}

// git takes a long option by any start of its name that no other option shares; at least
// `shortest` characters of it are read as that option here.
bool abbreviates(std::string_view word, std::string_view option, std::size_t shortest) {
  const std::string_view name = option_name(word);
  return word.starts_with("--") && name.size() >= shortest && option.starts_with(name);
}

constexpr std::string_view kReadVerbs[] = {"status",
                                           "log",
                                           "diff",
                                           "show",
                                           "blame",
                                           "annotate",
                                           "shortlog",
                                           "whatchanged",
                                           "rev-parse",
                                           "rev-list",
                                           "ls-files",
                                           "ls-tree",
                                           "cat-file",
                                           "describe",
                                           "grep",
                                           "name-rev",
                                           "merge-base",
                                           "show-ref",
                                           "for-each-ref",
                                           "count-objects",
                                           "version",
                                           "help",
                                           "var",
                                           "check-ignore",
                                           "check-attr",
                                           "check-ref-format",
                                           "check-mailmap",
                                           "verify-commit",
                                           "verify-tag",
                                           "verify-pack",
                                           "cherry",
                                           "range-diff",
                                           "diff-tree",
                                           "diff-files",
                                           "diff-index",
                                           "show-branch",
                                           "ls-remote",
                                           "request-pull",
                                           "get-tar-commit-id",
                                           "archive",
                                           "format-patch",
                                           "show-index"};

// What a read command writes or runs through its own options: its output to a file, a
// pager of its choosing, a browser, an archive of another machine.
bool read_verb_acts(std::string_view verb, ProgramWords args) {
  for (const auto& w : args) {
    if (w == "--") break;
    if (abbreviates(w, "--output", 4) || abbreviates(w, "--output-directory", 4)) return true;
    if (verb == "grep" && (abbreviates(w, "--open-files-in-pager", 4) ||
                           (w.starts_with('-') && !w.starts_with("--") && w.find('O') != std::string::npos)))
      return true;
    if (verb == "archive" && (w.starts_with("-o") || abbreviates(w, "--remote", 5) || abbreviates(w, "--exec", 4)))
      return true;
    if (verb == "format-patch" && w.starts_with("-o")) return true;
    if (verb == "help" && (w == "-w" || abbreviates(w, "--web", 4))) return true;
  }
  // format-patch writes a file per commit unless they go to the standard output.
  return verb == "format-patch" && std::find(args.begin(), args.end(), "--stdout") == args.end();
}

// A branch or tag listing: only listing options, and names only as patterns of a listing.
bool lists_refs(ProgramWords args, std::span<const std::string_view> options,
                std::span<const std::string_view> pattern_options) {
  bool patterns = false;
  bool operands = false;
  for (const auto& w : args) {
    if (!w.starts_with('-')) {
      operands = true;
      continue;
    }
    const std::string_view name = option_name(w);
    // -n3: how many lines of each tag's note.
    if (!is_one_of(name, options) && !(name.starts_with("-n") && name.size() > 2)) return false;
    patterns = patterns || is_one_of(name, pattern_options);
  }
  return !operands || patterns;
}

constexpr std::string_view kBranchListing[] = {
    "-a",          "--all",          "-r",         "--remotes",     "-v",           "-vv",         "--verbose",
    "-l",          "--list",         "--contains", "--no-contains", "--merged",     "--no-merged", "--points-at",
    "--sort",      "--format",       "--color",    "--no-color",    "--column",     "--no-column", "--abbrev",
    "--no-abbrev", "--show-current", "-i",         "--ignore-case", "--omit-empty", "-q",          "--quiet"};
constexpr std::string_view kTagListing[] = {"-l",       "--list",      "-n",          "--contains", "--no-contains",
                                            "--merged", "--no-merged", "--points-at", "--sort",     "--format",
                                            "--color",  "--column",    "--no-column", "-i",         "--ignore-case",
                                            "-v",       "--verify",    "--omit-empty"};
constexpr std::string_view kRefPatterns[] = {"-l",          "--list",      "--contains", "--no-contains", "--merged",
                                             "--no-merged", "--points-at", "-v",         "--verify"};

constexpr std::string_view kConfigGetters[] = {"--get",       "--get-all",       "--get-regexp", "--get-urlmatch",
                                               "--get-color", "--get-colorbool", "-l",           "--list"};
constexpr std::string_view kConfigReading[] = {"--get",        "--get-all",
                                               "--get-regexp", "--get-urlmatch",
                                               "--get-color",  "--get-colorbool",
                                               "-l",           "--list",
                                               "--global",     "--system",
                                               "--local",      "--worktree",
                                               "--file",       "-f",
                                               "--blob",       "--show-origin",
                                               "--show-scope", "--name-only",
                                               "-z",           "--null",
                                               "--type",       "--bool",
                                               "--int",        "--bool-or-int",
                                               "--path",       "--expiry-date",
                                               "--includes",   "--no-includes",
                                               "--default",    "--fixed-value"};

// git config reads a setting given by its name alone, or through a getter; a name and a
// value set it, and the commands of the newer form other than get and list change the file.
bool config_reads(ProgramWords args) {
  constexpr std::string_view kChangingCommands[] = {"set", "unset", "rename-section", "remove-section", "edit"};
  bool gets = false;
  std::size_t operands = 0;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& w = args[k];
    if (!w.starts_with('-')) {
      if (operands++ == 0 && is_one_of(w, kChangingCommands)) return false;
      gets = gets || (operands == 1 && (w == "get" || w == "list"));
      continue;
    }
    const std::string_view name = option_name(w);
    if (!is_one_of(name, kConfigReading)) return false;
    gets = gets || is_one_of(name, kConfigGetters);
    if ((name == "-f" || name == "--file" || name == "--blob" || name == "--type" || name == "--default") &&
        w.find('=') == std::string::npos)
      ++k;
  }
  return gets || operands <= 1;
}

// The first word that is not an option, or an empty text.
std::string_view first_operand(ProgramWords args) {
  for (const auto& w : args)
    if (!w.starts_with('-')) return w;
  return {};
}

// Commands that read under some of their own commands only.
bool sub_reads(std::string_view verb, ProgramWords args) {
  const std::string_view sub = first_operand(args);
  if (verb == "branch") return lists_refs(args, kBranchListing, kRefPatterns);
  if (verb == "tag") return lists_refs(args, kTagListing, kRefPatterns);
  if (verb == "config") return config_reads(args);
  if (verb == "remote")
    return sub.empty() ? std::all_of(args.begin(), args.end(),
                                     [](const std::string& w) { return w == "-v" || w == "--verbose"; })
                       : sub == "show" || sub == "get-url";
  if (verb == "stash") return sub == "list" || sub == "show";
  if (verb == "worktree") return sub == "list";
  if (verb == "submodule") return sub.empty() || sub == "status" || sub == "summary";
  if (verb == "notes") return sub.empty() || sub == "list" || sub == "show";
  if (verb == "bundle") return sub == "list-heads" || sub == "verify";
  if (verb == "sparse-checkout") return sub == "list";
  if (verb == "reflog")
    return std::none_of(args.begin(), args.end(),
                        [](const std::string& w) { return w == "expire" || w == "delete" || w == "drop"; });
  if (verb == "symbolic-ref")
    return std::count_if(args.begin(), args.end(), [](const std::string& w) { return !w.starts_with('-'); }) <= 1 &&
           std::none_of(args.begin(), args.end(), [](const std::string& w) { return w == "-d" || w == "--delete"; });
  if (verb == "hash-object") return std::find(args.begin(), args.end(), "-w") == args.end();
  return false;
}

RuleRisk git_risk(ProgramWords rest, bool) {
  const auto at = git_command_position(rest);
  // Only git's own options: its version, its help, or nothing to do.
  if (!at) return kReads;
  const std::string& verb = rest[*at];
  const ProgramWords args = rest.subspan(*at + 1);
  if (is_one_of(verb, kReadVerbs)) return changes_unless(!read_verb_acts(verb, args));
  return changes_unless(sub_reads(verb, args));
}

constexpr KnownProgram kGit[] = {{"git", git_risk}};

}  // namespace

std::span<const KnownProgram> git_program() {
  return kGit;
}

}  // namespace korvane::assistant
