/*
 * Reads the text a script prints: split_sections cuts it into lines filed under `@@name` markers,
 * and the other readers look up a section by name or turn a field into a value. Missing or
 * malformed input shows in the result, as an empty map, nullopt or the uid itself.
 */
#include "tool_panel/script_format.h"

#include <charconv>

#include "base/c_number.h"
#include "base/unicode.h"

namespace korvane::tool_panel {

ScriptSections split_sections(std::string_view text) {
  ScriptSections sections;
  std::vector<std::string>* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A last piece without its LF keeps a CR it ends in.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A marker that comes again continues its section, since operator[] finds the lines already
    // there. Lines before the first marker are dropped. "@@ cpu " names the section "cpu".
    if (line.starts_with("@@"))
      current = &sections[std::string(base::trim_unicode_white(line.substr(2)))];
    else if (current)
      current->emplace_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return sections;
}

std::optional<std::string> first_section_line(const ScriptSections& sections, std::string_view name) {
  const auto found = sections.find(std::string(name));
  if (found == sections.end()) return std::nullopt;
  for (const auto& line : found->second) {
    const auto trimmed = base::trim_unicode_white(line);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

UserNames read_user_names(const ScriptSections& sections) {
  UserNames users;
  const auto found = sections.find("users");
  if (found == sections.end()) return users;
  for (const auto& raw : found->second) {
    const std::string_view line = base::trim_unicode_white(raw);
    // "1000 deploy" maps "1000" to "deploy". The name may hold further spaces, and a later line
    // for the same uid replaces the earlier one.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    users.insert_or_assign(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
  }
  return users;
}

std::string user_name_for_uid(const UserNames& users, std::string_view uid) {
  const auto found = users.find(std::string(uid));
  return found == users.end() ? std::string(uid) : found->second;
}

std::optional<double> parse_leading_number(std::string_view text) {
  const auto tokens = base::split_unicode_white(text);
  if (tokens.empty()) return std::nullopt;
  std::string_view token = tokens.front();
  // from_chars takes no plus sign, so one is stripped here; the check after it refuses "+-5",
  // which would otherwise read as -5.
  if (token.starts_with('+')) {
    token.remove_prefix(1);
    if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
  }
  if (token.empty()) return std::nullopt;
  // from_chars would also take "nan(...)", which no host prints for a figure.
  if (token.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  // The whole first word must be a number: "12 kB" gives 12, but "12%" stops at the percent sign
  // and gives nullopt.
  if (end != token.data() + token.size()) return std::nullopt;
  // Beyond the range: infinity or zero with the sign, as strtod gives in the C locale.
  if (ec == std::errc::result_out_of_range) return base::c_locale_double(token);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace korvane::tool_panel
