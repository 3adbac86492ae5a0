#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <variant>

#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// The one connection of the process to the hosts database.
using HostsDatabase = Db;

struct DatabaseNewer {
  std::int64_t version = 0;
  std::int64_t supported = 35;
};
struct DatabaseTooOld {
  std::int64_t version = 0;
};
struct HostsDatabaseError {
  std::variant<DbError, DatabaseNewer, DatabaseTooOld> value;
  std::string display_text() const;
};

inline constexpr int kHostsDatabaseOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

std::expected<HostsDatabase, HostsDatabaseError> open_hosts_database(const std::string& path);

// The name the backup before migrating from `version` gets.
std::string backup_path_for(const std::string& db_file, std::int64_t version);

DbResult<void> ensure_sync_ids(Db& db);

}  // namespace korvane::hosts
