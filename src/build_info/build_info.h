#pragma once

// The running build: its version, the commit it was built from ("unknown" outside a git
// checkout) and its date, year-month-day in UTC.

#include <string>
#include <string_view>

namespace korvane {

struct BuildInfo {
  std::string_view version;
  std::string_view commit;
  std::string_view date;
};

const BuildInfo& build_info();

// The commit's first 7 characters, " · " and the date: "1a2b3c4 · 2026-12-27".
std::string build_label(const BuildInfo& info);

}  // namespace korvane
