#include "hosts/database/open.h"

#include <cstdio>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/try.h"
#include "hosts/database/migrate.h"
#include "hosts/database/schema.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

std::unexpected<HostsDatabaseError> fail(DbError e) {
  return std::unexpected(HostsDatabaseError{std::move(e)});
}

DbResult<std::int64_t> query_integer(Db& db, const std::string& sql) {
  KORVANE_TRY(q, db.prepare(sql));
  KORVANE_TRY(row, q.step());
  if (!row) return std::unexpected(DbError{SQLITE_ERROR, "no row from " + sql});
  return q.integer(0);
}

// Rolls back when a transaction is still open and gives the error on.
DbError rolled_back(Db& db, DbError e) {
  if (!db.autocommit()) (void)db.exec("ROLLBACK");
  return e;
}

// VACUUM INTO a temporary name first and rename it over the old backup only when the
// copy is complete, so a failed backup never costs the one from an earlier attempt.
DbResult<void> back_up(Db& db, std::int64_t version) {
  std::string file = db.main_file_name();
  if (file.empty()) return {};
  std::string target = backup_path_for(file, version);
  std::string temp = target + ".tmp";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  // VACUUM INTO fills an empty file and keeps its mode; the copy is as private as the database.
  if (auto made = base::make_private_file(temp); !made)
    return std::unexpected(DbError{SQLITE_CANTOPEN, made.error().message});
  KORVANE_TRY(stmt, db.prepare("VACUUM INTO ?1"));
  stmt.bind(1, std::string_view(temp));
  if (auto r = stmt.run(); !r) {
    std::filesystem::remove(temp, ec);
    return r;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    // The clean-up has an error code of its own: the rename's is the one to report.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return std::unexpected(DbError{SQLITE_CANTOPEN, target + ": " + ec.message()});
  }
  return {};
}

DbResult<void> backfill_public_ids(Db& db) {
  std::vector<std::int64_t> missing;
  {
    KORVANE_TRY(q, db.prepare("SELECT id FROM hosts WHERE public_id IS NULL"));
    for (;;) {
      KORVANE_TRY(row, q.step());
      if (!row) break;
      KORVANE_TRY(id, q.integer(0));
      missing.push_back(id);
    }
  }
  if (missing.empty()) return {};
  std::set<std::string> taken;
  {
    KORVANE_TRY(q, db.prepare("SELECT public_id FROM hosts WHERE public_id IS NOT NULL"));
    for (;;) {
      KORVANE_TRY(row, q.step());
      if (!row) break;
      KORVANE_TRY(id, q.text(0));
      taken.insert(std::move(id));
    }
  }
  KORVANE_TRY_VOID(db.exec("BEGIN DEFERRED"));
  auto update = db.prepare("UPDATE hosts SET public_id = ?2 WHERE id = ?1");
  if (!update) return std::unexpected(rolled_back(db, update.error()));
  for (auto id : missing) {
    std::string fresh = new_unique_public_id(taken);
    update->bind(1, id).bind(2, std::string_view(fresh));
    if (auto r = update->run(); !r) return std::unexpected(rolled_back(db, r.error()));
    taken.insert(std::move(fresh));
  }
  return finish_write_transaction(db);
}

}  // namespace

std::string HostsDatabaseError::display_text() const {
  if (const auto* e = std::get_if<DbError>(&value)) return e->message;
  if (const auto* n = std::get_if<DatabaseNewer>(&value))
    return "the database is from a newer Korvane (schema " + std::to_string(n->version) + ", this one knows up to " +
           std::to_string(n->supported) + ")";
  const auto& o = std::get<DatabaseTooOld>(value);
  return "the database is from an early development build (schema " + std::to_string(o.version) + ")";
}

std::string backup_path_for(const std::string& db_file, std::int64_t version) {
  return db_file + ".v" + std::to_string(version) + ".bak";
}

DbResult<void> ensure_sync_ids(Db& db) {
  for (const char* table : {"groups", "forwards", "snippet_categories", "snippets"}) {
    KORVANE_TRY(count, query_integer(db, std::string("SELECT COUNT(*) FROM ") + table + " WHERE sync_id = ''"));
    if (count <= 0) continue;
    KORVANE_TRY_VOID(db.exec("BEGIN DEFERRED"));
    if (auto r = fill_sync_ids(db, table); !r) return std::unexpected(rolled_back(db, r.error()));
    KORVANE_TRY_VOID(finish_write_transaction(db));
  }
  return {};
}

std::expected<HostsDatabase, HostsDatabaseError> open_hosts_database(const std::string& path) {
  auto opened = Db::open(path, kHostsDatabaseOpenFlags);
  if (!opened) return fail(opened.error());
  Db db = std::move(*opened);
  // A file this build refuses is left byte for byte as it was: no checkpoint of a
  // write-ahead log it holds when the refused connection closes, and no switch of the
  // journal mode (which rewrites the header) until the version is one we take.
  sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (auto r = set_pragma(db, "foreign_keys", 1); !r) return fail(r.error());
  auto version = query_integer(db, "PRAGMA user_version");
  if (!version) return fail(version.error());
  std::int64_t n = *version;
  // A file this build will not use is refused before anything is written to it: turning
  // on the write-ahead journal rewrites the file's header.
  if (n > kSchemaVersion) return std::unexpected(HostsDatabaseError{DatabaseNewer{n, kSchemaVersion}});
  if (n != 0 && n < kOldestMigratableVersion) return std::unexpected(HostsDatabaseError{DatabaseTooOld{n}});
  sqlite3_db_config(db.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (auto r = db.exec("PRAGMA journal_mode = WAL;"); !r) return fail(r.error());
  if (n == 0) {
    if (auto r = db.exec("BEGIN;\n" + schema_sql() + "\nPRAGMA user_version = 35;\nCOMMIT;"); !r)
      return fail(r.error());
  } else if (n < kSchemaVersion) {
    // The copy is a courtesy: without it the migration still runs, each step in its own
    // transaction, so the user keeps the hosts and the session's changes.
    if (auto r = back_up(db, n); !r)
      std::fprintf(stderr, "korvane: cannot back up the database before migrating it: %s\n", r.error().message.c_str());
    if (auto r = migrate(db, n); !r) return fail(r.error());
  }
  if (auto r = backfill_public_ids(db); !r) return fail(r.error());
  if (auto r = ensure_sync_ids(db); !r) return fail(r.error());
  return db;
}

}  // namespace korvane::hosts
