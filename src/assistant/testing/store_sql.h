#pragma once

// The sqlite3 program on a conversations database: a second reader and writer that is none
// of ours. It waits out a write of the session still under way rather than failing at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/process.h"

namespace korvane::assistant::testing {

inline std::string store_sql(const std::filesystem::path& db, const std::string& statements) {
  const auto result = testsupport::run({"sqlite3", "-batch", "-cmd", ".timeout 10000", db.string(), statements});
  EXPECT_EQ(result.exit_code, 0) << statements << "\n" << result.output;
  return result.output;
}

}  // namespace korvane::assistant::testing
