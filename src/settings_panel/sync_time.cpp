#include "settings_panel/sync_time.h"

#include <fmt/format.h>

#include <ctime>

namespace korvane::settings_panel {

std::string format_sync_time(std::int64_t unix_ms) {
  std::int64_t seconds = unix_ms / 1000;
  if (unix_ms % 1000 < 0) --seconds;  // toward minus infinity
  // Years the civil calendar handles: -262144 to 262143.
  constexpr std::int64_t kLimit = 8'210'298'412'799LL;
  if (seconds < -kLimit || seconds > kLimit) return {};
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  return fmt::format("{}/{}/{} {}:{:02}", local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min);
}

}  // namespace korvane::settings_panel
