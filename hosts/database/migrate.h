#pragma once

#include <cstdint>

#include "hosts/database/sqlite.h"

namespace korvane::hosts {

// Brings a file at version `from` (13 to 35) up to `to` (default: the current version),
// one committed step at a time. Stops at the first failing step with its error.
DbResult<void> migrate(Db& db, std::int64_t from, std::int64_t to = 35);

DbResult<void> migrate_hosts_15(Db& db);
DbResult<void> migrate_hosts_19(Db& db);
DbResult<void> migrate_hosts_25(Db& db);

// Gives every row of `table` whose sync_id is '' a new unique one; no transaction of its own.
DbResult<void> fill_sync_ids(Db& db, const char* table);

}  // namespace korvane::hosts
