/*
 * Maps a program's name to its rule and runs that rule on the command's words. A name goes through
 * the aliases, then an exact lookup, then a second lookup with a trailing version cut off; the
 * first rule found decides. The lookup table is filled from the five families on the first call
 * and only read after that.
 */
#include "assistant/program_rules.h"

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "assistant/option_words.h"

namespace korvane::assistant {
namespace {

// Programs installed under another name that take the same options.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"7za", "7z"},     {"7zr", "7z"},       {"7zz", "7z"},         {"mariadb", "mysql"}, {"gtar", "tar"},
    {"bsdtar", "tar"}, {"bsdcpio", "cpio"}, {"bundler", "bundle"}, {"podman", "docker"}, {"nerdctl", "docker"},
    {"gfind", "find"}, {"gsort", "sort"},   {"gpatch", "patch"}};

constexpr std::string_view kOptionVariables[] = {"TAR_OPTIONS",   "RIPGREP_CONFIG_PATH",
                                                 "WGETRC",        "CURL_HOME",
                                                 "PSQLRC",        "MYSQL_HOME",
                                                 "UNZIP",         "UNZIPOPT",
                                                 "ZIPOPT",        "GZIP",
                                                 "XZ_OPT",        "BZIP2",
                                                 "GOFLAGS",       "NPM_CONFIG_SCRIPT_SHELL",
                                                 "SQLITE_HISTORY"};

// Every rule by its program's name, looked up once per command.
const KnownProgram* find_rule(std::string_view name) {
  // The keys and pointers refer into the families' own arrays, so those must live as long as the
  // program. When two families hold the same name, emplace keeps the earlier one.
  static const auto rules = [] {
    std::unordered_map<std::string_view, const KnownProgram*> out;
    for (const auto family : {writing_programs(), git_program(), code_runners(), database_shells(), system_tools()})
      for (const auto& program : family) out.emplace(program.name, &program);
    return out;
  }();
  const auto found = rules.find(name);
  return found == rules.end() ? nullptr : found->second;
}

}  // namespace

const KnownProgram* known_program(std::string_view name) {
  for (const auto& [alias, real] : kAliases)
    if (name == alias) name = real;
  if (const auto* program = find_rule(name)) return program;
  // A version after the name (pip3.11, psql-16).
  const auto end = name.find_last_not_of("0123456789.-");
  // Nothing is left to look up when the name is empty or all digits, dots and dashes, or when it
  // has no such tail. For "pip3.11" the last other character is at 2, so "pip" is looked up.
  if (end == std::string_view::npos || end + 1 == name.size()) return nullptr;
  return find_rule(name.substr(0, end + 1));
}

bool gives_program_options(std::string_view variable) {
  return is_one_of(variable, kOptionVariables);
}

std::optional<RiskReason> known_program_risk(std::string_view name, ProgramWords rest, bool fed) {
  const KnownProgram* program = known_program(name);
  if (!program) return std::nullopt;
  return program->risk(rest, fed);
}

}  // namespace korvane::assistant
