#include "settings_panel/sync_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <limits>

namespace korvane::settings_panel {
namespace {

TEST(SettingsStore, SyncTimeInLocalTime) {
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  EXPECT_EQ(format_sync_time(0), "1970/1/1 8:00");
  EXPECT_EQ(format_sync_time(1709773500000), "2024/3/7 9:05");
  EXPECT_EQ(format_sync_time(-1), "1970/1/1 7:59");
  EXPECT_EQ(format_sync_time(std::numeric_limits<std::int64_t>::max()), "");
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace korvane::settings_panel
