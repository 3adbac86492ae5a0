/*
 * Opens the hosts database, creating or migrating its schema and filling in missing row ids before
 * the connection is handed over.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "hosts/database/open_error.h"
#include "hosts/database/owner.h"
#include "hosts/database/sqlite.h"

namespace korvane::hosts {

inline constexpr int kHostsDatabaseOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

std::expected<HostsDatabase, HostsDatabaseError> open_hosts_database(const std::string& path);

// The name the backup before migrating from `version` gets.
std::string backup_path_for(const std::string& db_file, std::int64_t version);

// Begins a transaction for each table that has empty ids, so call it with none open.
DbResult<void> ensure_sync_ids(Db& db);

}  // namespace korvane::hosts
