#pragma once

#include <cstdint>
#include <string>

namespace korvane::settings_panel {

// A sync time stamp (milliseconds since 1970 UTC) in local time as "2024/3/7 9:05";
// empty outside the calendar's range.
std::string format_sync_time(std::int64_t unix_ms);

}  // namespace korvane::settings_panel
