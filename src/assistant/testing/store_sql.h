#pragma once

// The sqlite3 program on a conversations database: a second reader and writer that is none
// of ours. It waits out a write of the session still under way rather than failing at once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testsupport/process.h"
#include "testsupport/wait.h"

namespace korvane::assistant::testing {

inline std::string store_sql(const std::filesystem::path& db, const std::string& statements) {
  const auto result = testsupport::run({"sqlite3", "-batch", "-cmd", ".timeout 10000", db.string(), statements});
  EXPECT_EQ(result.exit_code, 0) << statements << "\n" << result.output;
  return result.output;
}

// Whether another program holds the database now; the probe waits for nothing.
inline bool store_locked(const std::filesystem::path& db) {
  return testsupport::run({"sqlite3", db.string(), "BEGIN IMMEDIATE; ROLLBACK;"}).exit_code != 0;
}

// Another program holding the database in an exclusive transaction while it lives. It waits
// for a write still under way, then holds; let go, the database is free again before the
// test goes on (its sqlite3 can outlive its shell for a moment).
class StoreHolder {
 public:
  explicit StoreHolder(const std::filesystem::path& db)
      : db_(db),
        process_({"bash", "-c",
                  "(echo '.timeout 10000'; echo 'BEGIN EXCLUSIVE;'; echo 'SELECT 1;'; sleep 20) | sqlite3 -batch " +
                      db.string()}) {
    held_ = testsupport::wait_until([&] { return store_locked(db_); }, std::chrono::seconds(10));
  }
  ~StoreHolder() { release(); }
  StoreHolder(const StoreHolder&) = delete;
  StoreHolder& operator=(const StoreHolder&) = delete;

  bool held() const { return held_; }
  void release() {
    if (released_) return;
    released_ = true;
    process_.stop();
    EXPECT_TRUE(testsupport::wait_until([&] { return !store_locked(db_); }, std::chrono::seconds(10)));
  }

 private:
  std::filesystem::path db_;
  testsupport::ChildProcess process_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace korvane::assistant::testing
