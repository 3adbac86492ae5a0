#include "hosts/database/testing/old_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "hosts/database/migrate.h"

namespace korvane::hosts::testing {
namespace {

// The version-13 tables, written from their column lists.
const char* const kVersion13 = R"(BEGIN;
CREATE TABLE groups (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (name <> ''),
  sort_order INTEGER NOT NULL DEFAULT 0,
  expanded INTEGER NOT NULL DEFAULT 1 CHECK (expanded IN (0, 1))
) STRICT;
CREATE INDEX groups_parent_id ON groups(parent_id);
CREATE TABLE credentials (
  id INTEGER PRIMARY KEY,
  keychain_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (name <> ''),
  kind TEXT NOT NULL CHECK (kind IN ('password', 'key', 'agent')),
  username TEXT NOT NULL,
  key_path TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  CHECK (kind = 'key' OR key_path IS NULL)
) STRICT;
CREATE TABLE hosts (
  id INTEGER PRIMARY KEY,
  public_id TEXT UNIQUE,
  group_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL CHECK (name <> ''),
  address TEXT NOT NULL CHECK (address <> ''),
  port INTEGER NOT NULL CHECK (port BETWEEN 1 AND 65535),
  auth TEXT NOT NULL CHECK (auth IN ('password', 'no-password', 'credential')),
  username TEXT,
  credential_id INTEGER REFERENCES credentials(id),
  route TEXT NOT NULL DEFAULT 'direct' CHECK (route IN ('direct', 'jump', 'proxy')),
  proxy_kind TEXT CHECK (proxy_kind IN ('http', 'socks5')),
  proxy_host TEXT,
  proxy_port INTEGER CHECK (proxy_port BETWEEN 1 AND 65535),
  proxy_username TEXT,
  notes TEXT NOT NULL DEFAULT '',
  os TEXT,
  last_connected_at INTEGER,
  CHECK ((auth = 'credential') = (credential_id IS NOT NULL)),
  CHECK ((auth = 'credential') = (username IS NULL)),
  CHECK ((route = 'proxy') = (proxy_kind IS NOT NULL)),
  CHECK (((proxy_kind IS NULL) = (proxy_host IS NULL)) AND ((proxy_kind IS NULL) = (proxy_port IS NULL))),
  CHECK (proxy_kind IS NOT NULL OR proxy_username IS NULL)
) STRICT;
CREATE INDEX hosts_group_id ON hosts(group_id);
CREATE INDEX hosts_credential_id ON hosts(credential_id);
CREATE TABLE host_jumps (
  host_id INTEGER NOT NULL REFERENCES hosts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK (position >= 0),
  jump_id INTEGER REFERENCES hosts(id) ON DELETE SET NULL,
  PRIMARY KEY (host_id, position),
  CHECK (jump_id <> host_id)
) STRICT, WITHOUT ROWID;
CREATE INDEX host_jumps_jump_id ON host_jumps(jump_id);
CREATE TABLE bookmarks (
  host_id INTEGER NOT NULL REFERENCES hosts(id) ON DELETE CASCADE,
  side TEXT NOT NULL CHECK (side IN ('local', 'remote')),
  path TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (host_id, side, path)
) STRICT, WITHOUT ROWID;
CREATE TABLE forwards (
  id INTEGER PRIMARY KEY,
  host_id INTEGER NOT NULL REFERENCES hosts(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL CHECK (kind IN ('local', 'remote', 'dynamic')),
  bind_host TEXT NOT NULL,
  bind_port INTEGER NOT NULL CHECK (bind_port BETWEEN 1 AND 65535),
  target_host TEXT,
  target_port INTEGER,
  auto_start INTEGER NOT NULL DEFAULT 0 CHECK (auto_start IN (0, 1)),
  sort_order INTEGER NOT NULL DEFAULT 0,
  CHECK ((kind = 'dynamic' AND target_host IS NULL AND target_port IS NULL) OR (kind <> 'dynamic' AND target_host IS NOT NULL AND target_port BETWEEN 1 AND 65535))
) STRICT;
CREATE INDEX forwards_host_id ON forwards(host_id);
PRAGMA user_version = 13;
COMMIT;)";

// Every CHECK expression of a CREATE statement, with its parentheses.
std::vector<std::string> checks_of(const std::string& sql) {
  std::vector<std::string> out;
  size_t at = 0;
  // Parentheses are counted so that nested ones stay inside the expression: for CHECK ((auth =
  // 'credential') = (username IS NULL)) the depth runs 1, 2, 1, 2, 1, 0 and the cut is made at 0.
  while ((at = sql.find("CHECK", at)) != std::string::npos) {
    size_t open = sql.find('(', at);
    int depth = 0;
    size_t i = open;
    for (; i < sql.size(); ++i) {
      if (sql[i] == '(') ++depth;
      if (sql[i] == ')' && --depth == 0) break;
    }
    out.push_back(sql.substr(open, i - open + 1));
    // Resuming at the closing parenthesis moves past the keyword just handled; without it find()
    // would return the same CHECK again.
    at = i;
  }
  // Sorting makes the result independent of the order in which a table lists its constraints,
  // while repeated expressions stay in.
  std::sort(out.begin(), out.end());
  return out;
}

// Prints one line per row with a bar after each column, so the id column of groups reads
// id|INTEGER|0|NULL|1| in the column query below. SQL NULL and the text NULL look alike here; a
// column without a default and one declared DEFAULT NULL therefore give the same line.
std::string dump_query(Db& db, const std::string& sql) {
  std::string out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db.raw()));
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* t = sqlite3_column_text(stmt, c);
      out += t ? reinterpret_cast<const char*>(t) : "NULL";
      out += '|';
    }
    out += '\n';
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace

// Foreign key enforcement is a per-connection setting in SQLite, so it is switched on at each
// opening and not stored in the file.
Db open_raw(const std::string& path) {
  auto db = Db::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) throw std::runtime_error(db.error().message);
  exec_or_fail(*db, "PRAGMA foreign_keys=1");
  return std::move(*db);
}

void exec_or_fail(Db& db, const std::string& sql) {
  auto r = db.exec(sql);
  if (!r) throw std::runtime_error(r.error().message + " in: " + sql);
}

// A failed step and an empty result both end in the no-row exception; rows after the first are
// ignored.
std::int64_t query_int(Db& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) throw std::runtime_error(stmt.error().message + " in " + sql);
  auto row = stmt->step();
  if (!row || !*row) throw std::runtime_error("no row: " + sql);
  auto v = stmt->integer(0);
  if (!v) throw std::runtime_error(v.error().message);
  return *v;
}

std::vector<std::string> query_texts(Db& db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db.raw())) + " in " + sql);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  sqlite3_finalize(stmt);
  return out;
}

std::int64_t user_version(Db& db) {
  return query_int(db, "PRAGMA user_version");
}

// Needs a path without these tables, since plain CREATE TABLE statements fail on a second run. The
// script is one transaction, so the tables and user_version 13 arrive together.
void make_v13_file(const std::string& path) {
  Db db = open_raw(path);
  exec_or_fail(db, kVersion13);
}

// The version-13 file is written through a connection of its own, and a second one is opened for
// the steps. Version 20, for example, runs migrate(db, 13, 20), while 13 returns before the second
// opening.
void make_file_at(const std::string& path, std::int64_t version) {
  make_v13_file(path);
  if (version == 13) return;
  Db db = open_raw(path);
  auto r = migrate(db, 13, version);
  if (!r) throw std::runtime_error("fixture migration: " + r.error().message);
}

std::string describe_schema(Db& db) {
  std::string out;
  // Skipping names that begin with sqlite_ leaves out SQLite's own tables and automatic indexes.
  // Ordering by type and name puts indexes ahead of tables and makes the text independent of
  // creation order.
  auto names = query_texts(db,
                           "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE "
                           "'sqlite_%' ORDER BY type, name");
  for (const auto& entry : names) {
    out += entry + "\n";
    std::string name = entry.substr(entry.find(' ') + 1);
    if (entry.starts_with("table")) {
      out += dump_query(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo('" + name + "')");
      out += dump_query(db, "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list('" +
                                name + "') ORDER BY \"from\"");
      out += dump_query(db, "SELECT strict, wr, ncol FROM pragma_table_list('" + name + "') WHERE schema = 'main'");
      // Drops the automatic index behind a primary key but keeps the one behind a UNIQUE column.
      out += dump_query(db, "SELECT name, \"unique\", origin, partial FROM pragma_index_list('" + name +
                                "') WHERE origin <> 'pk' OR name NOT LIKE 'sqlite_autoindex_%' ORDER BY name");
      auto sql = query_texts(db, "SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
      for (const auto& c : checks_of(sql.at(0))) out += "  " + c + "\n";
    } else {
      // The filter key = 1 leaves out the extra columns SQLite appends to an index to find the
      // table row.
      out += dump_query(db, "SELECT name, \"desc\", key FROM pragma_index_xinfo('" + name + "') WHERE key = 1");
      // The second value is 1 when the index SQL holds the text WHERE front = 1, which tells that
      // partial index from one with another condition.
      out += dump_query(db,
                        "SELECT tbl_name, sql LIKE '%WHERE front = 1%' FROM sqlite_master WHERE name = '" + name + "'");
    }
  }
  return out;
}

}  // namespace korvane::hosts::testing
