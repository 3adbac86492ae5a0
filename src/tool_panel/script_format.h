#pragma once

// How the tool panels' scripts answer: sections under "@@name" marker lines, the user
// names they print beside uids, and the figures they print as text. Free of Qt, so that
// the panels' parsers run anywhere.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::tool_panel {

// A script's output by section: each "@@name" line (name trimmed) opens or reopens the
// section, the lines after it (CR before LF removed, otherwise untouched) belong to it,
// lines before the first marker are dropped.
using ScriptSections = std::unordered_map<std::string, std::vector<std::string>>;
ScriptSections split_sections(std::string_view text);
// The first line of the section that is not blank, trimmed.
std::optional<std::string> first_section_line(const ScriptSections& sections, std::string_view name);
// uid -> user name, from a "users" section of "uid name" lines (the tool scripts print it
// from /etc/passwd).
using UserNames = std::unordered_map<std::string, std::string>;
UserNames read_user_names(const ScriptSections& sections);
// The uid itself for a uid the host has no name for.
std::string user_name_for_uid(const UserNames& users, std::string_view uid);
// The text's first white-space separated token as a decimal floating-point number (a sign,
// fraction and exponent allowed; also inf, infinity and nan in any case).
std::optional<double> parse_leading_number(std::string_view text);

}  // namespace korvane::tool_panel
