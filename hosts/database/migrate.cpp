/*
 * Moves a hosts database forward one schema version at a time. migrate walks a table of steps and,
 * for each one due, either runs the SQL batch that step_sql builds or calls the step's own
 * function. A step's changes and its new user_version are committed in one transaction, so a
 * failure leaves the file at the last finished version and a later run can pick up from there. The
 * rebuilds of hosts and credentials go through code_step, which keeps foreign keys off while those
 * tables are dropped and refilled.
 */
#include "hosts/database/migrate.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/try.h"
#include "hosts/database/schema.h"
#include "hosts/model/ids.h"

namespace korvane::hosts {
namespace {

// Takes the column's definition from hosts_column_sql instead of spelling it here, so a change
// there also changes what an old step adds.
std::string add_host_column(const std::string& name) {
  return "ALTER TABLE hosts ADD COLUMN " + hosts_column_sql(name) + ";\n";
}

// user_version is rolled back along with the transaction, so the number moves to `to` only if the
// whole body took effect.
std::string batch(std::int64_t to, const std::string& body) {
  return "BEGIN;\n" + body + "PRAGMA user_version = " + std::to_string(to) + ";\nCOMMIT;";
}

// SQLite lets an added column be NOT NULL only with a non-null default, so old rows hold '' and 0
// until migrate_hosts_19 fills them.
const char* const kSyncIdColumn = " ADD COLUMN sync_id TEXT NOT NULL DEFAULT '';\n";
const char* const kEditedColumn = " ADD COLUMN edited_ms INTEGER NOT NULL DEFAULT 0;\n";

// Gives the batch that takes a file from `from` to the next version. A step_table entry without a
// function needs a case here, as otherwise it gets no SQL and user_version is not raised.
std::string step_sql(std::int64_t from) {
  switch (from) {
    case 13:
      // Both tables are spelled out as they stood at 14, because steps 19 and 20 add sync_id,
      // edited_ms, parent_id and sort_order with ALTER TABLE. The current definitions already hold
      // those columns, and the later ALTERs would fail on a duplicate name.
      return batch(14,
                   "CREATE TABLE snippet_categories (\n  id INTEGER PRIMARY KEY,\n  name TEXT "
                   "NOT NULL CHECK (name <> '')\n) STRICT;\n"
                   "CREATE TABLE snippets (\n"
                   "  id INTEGER PRIMARY KEY,\n"
                   "  category_id INTEGER REFERENCES snippet_categories(id) ON DELETE CASCADE,\n"
                   "  name TEXT NOT NULL CHECK (name <> ''),\n"
                   "  command TEXT NOT NULL CHECK (command <> ''),\n"
                   "  scope_group_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,\n"
                   "  scope_host_id INTEGER REFERENCES hosts(id) ON DELETE CASCADE,\n"
                   "  run_on_click INTEGER NOT NULL DEFAULT 0 CHECK (run_on_click IN (0, 1)),\n"
                   "  CHECK (scope_group_id IS NULL OR scope_host_id IS NULL)\n) STRICT;\n" +
                       schema_statement("snippets_category_id") + schema_statement("snippets_scope_group_id") +
                       schema_statement("snippets_scope_host_id"));
    case 14:
      // ADD COLUMN gives old rows the default, so each host stored before this step becomes 'ssh'.
      return batch(15,
                   "ALTER TABLE hosts ADD COLUMN protocol TEXT NOT NULL DEFAULT 'ssh' CHECK "
                   "(protocol IN ('ssh', 'serial'));\n" +
                       add_host_column("serial_baud") + add_host_column("serial_data_bits") +
                       add_host_column("serial_parity") + add_host_column("serial_stop_bits") +
                       add_host_column("serial_flow"));
    case 16: return batch(17, add_host_column("sidebar_tool"));
    case 17:
      // saved_terminals is spelled out without its title column, which step 18 adds.
      return batch(18, schema_statement("terminal_groups") +
                           "CREATE TABLE saved_terminals (\n"
                           "  id INTEGER PRIMARY KEY,\n"
                           "  group_id INTEGER REFERENCES terminal_groups(id) ON DELETE CASCADE,\n"
                           "  name TEXT NOT NULL CHECK (name <> ''),\n"
                           "  renamed INTEGER NOT NULL DEFAULT 0 CHECK (renamed IN (0, 1)),\n"
                           "  directory TEXT CHECK (directory <> ''),\n"
                           "  sort_order INTEGER NOT NULL DEFAULT 0\n) STRICT;\n" +
                           schema_statement("saved_terminals_group_id") + schema_statement("saved_terminal_tabs") +
                           schema_statement("saved_terminal_tabs_front"));
    // A CHECK that yields NULL passes, so old rows may go without a title while '' is still
    // refused.
    case 18: return batch(19, "ALTER TABLE saved_terminals ADD COLUMN title TEXT CHECK (title <> '');\n");
    case 20:
      // With foreign keys on, SQLite accepts an added REFERENCES column only if its default is
      // NULL, so old categories start without a parent. The index on parent_id has to follow the
      // column.
      return batch(21,
                   "ALTER TABLE snippet_categories ADD COLUMN parent_id INTEGER REFERENCES "
                   "snippet_categories(id) ON DELETE CASCADE;\n"
                   "ALTER TABLE snippet_categories ADD COLUMN sort_order INTEGER NOT NULL "
                   "DEFAULT 0;\n" +
                       schema_statement("snippet_categories_parent_id") +
                       "ALTER TABLE snippets ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0;\n");
    case 21: return batch(22, add_host_column("directory_follow"));
    case 22: return batch(23, add_host_column("credential_username"));
    case 23: return batch(24, add_host_column("one_time_code") + add_host_column("one_time_code_prompt"));
    case 24: return batch(25, add_host_column("login_commands"));
    case 26:
      return batch(27,
                   "CREATE TABLE ai_providers (\n"
                   "  id INTEGER PRIMARY KEY,\n"
                   "  public_id TEXT NOT NULL UNIQUE,\n"
                   "  name TEXT NOT NULL CHECK (name <> ''),\n"
                   "  preset TEXT NOT NULL CHECK (preset <> ''),\n"
                   "  protocol TEXT NOT NULL CHECK (protocol IN ('anthropic', 'openai')),\n"
                   "  base_url TEXT NOT NULL CHECK (base_url <> ''),\n"
                   "  model TEXT NOT NULL CHECK (model <> ''),\n"
                   "  sort_order INTEGER NOT NULL DEFAULT 0,\n"
                   "  edited_ms INTEGER NOT NULL DEFAULT 0\n) STRICT;\n");
    case 27:
      // SQLite cannot change a CHECK in place, so the table is copied aside, dropped and created
      // anew. json_array turns a model m1 into ["m1"], which satisfies the length check, and
      // preset is left behind.
      return batch(28,
                   "CREATE TEMP TABLE ai_providers_27 AS SELECT * FROM main.ai_providers;\n"
                   "DROP TABLE main.ai_providers;\n"
                   "CREATE TABLE ai_providers (\n"
                   "  id INTEGER PRIMARY KEY,\n"
                   "  public_id TEXT NOT NULL UNIQUE,\n"
                   "  name TEXT NOT NULL CHECK (name <> ''),\n"
                   "  protocol TEXT NOT NULL CHECK (protocol IN ('anthropic', 'openai', "
                   "'openai_responses')),\n"
                   "  base_url TEXT NOT NULL CHECK (base_url <> ''),\n"
                   "  models TEXT NOT NULL CHECK (json_array_length(models) > 0),\n"
                   "  sort_order INTEGER NOT NULL DEFAULT 0,\n"
                   "  edited_ms INTEGER NOT NULL DEFAULT 0\n) STRICT;\n"
                   "INSERT INTO main.ai_providers (id, public_id, name, protocol, base_url, "
                   "models, sort_order, edited_ms) SELECT id, public_id, name, protocol, "
                   "base_url, json_array(model), sort_order, edited_ms FROM ai_providers_27;\n"
                   "DROP TABLE ai_providers_27;\n");
    case 28: return batch(29, add_host_column("sync_browsing"));
    case 29:
      return batch(30,
                   "ALTER TABLE ai_providers ADD COLUMN context_window INTEGER CHECK "
                   "(context_window > 0);\n");
    case 30: return batch(31, add_host_column("legacy_algorithms") + schema_statement("legacy_servers"));
    case 31: return batch(32, add_host_column("backspace") + schema_statement("login_rules"));
    case 32: return batch(33, add_host_column("shell_only"));
    case 33: return batch(34, add_host_column("line_delay_ms") + add_host_column("character_delay_ms"));
    case 34: return batch(35, add_host_column("history_file"));
    default: return {};
  }
}

struct MigrationStep {
  std::int64_t from;
  std::function<DbResult<void>(Db&)> code;  // empty for an SQL step
};

// Built on first use and then reused. Entries must stay in rising order without gaps, as migrate
// passes over them once and takes the one that equals its current version.
const std::vector<MigrationStep>& step_table() {
  static const std::vector<MigrationStep> steps = [] {
    std::vector<MigrationStep> s;
    // 34 is the last version a step starts from, so the walk ends at 35. A further schema version
    // needs this bound raised together with an SQL case or a function.
    for (std::int64_t v = 13; v <= 34; ++v) {
      if (v == 15)
        s.push_back({v, migrate_hosts_15});
      else if (v == 19)
        s.push_back({v, migrate_hosts_19});
      else if (v == 25)
        s.push_back({v, migrate_hosts_25});
      else
        s.push_back({v, {}});
    }
    return s;
  }();
  return steps;
}

// Foreign keys off around the work; the work's transaction is rolled back on failure.
DbResult<void> code_step(Db& db, const std::function<DbResult<void>(Db&)>& work) {
  KORVANE_TRY_VOID(set_pragma(db, "foreign_keys", 0));
  auto result = work(db);
  if (!result) (void)db.exec("ROLLBACK");
  KORVANE_TRY_VOID(set_pragma(db, "foreign_keys", 1));
  return result;
}

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock set before 1970 gives a negative count, which becomes 0.
  return ms < 0 ? 0 : ms;
}

// `columns` and `select` are matched by position, so they need the same order and length. A column
// that is new in `shape` is either left out of both and takes its default, or gets an expression
// in `select`.
std::string host_rebuild(const char* temp, HostsShape shape, const std::string& columns, const std::string& select,
                         std::int64_t to) {
  std::string t(temp);
  // Dropping hosts also drops its indexes, which is why they are created again after the refill.
  return "BEGIN;\nCREATE TEMP TABLE " + t + " AS SELECT * FROM main.hosts;\nDROP TABLE main.hosts;\n" +
         hosts_table_sql(shape) + "INSERT INTO main.hosts (" + columns + ") SELECT " + select + " FROM " + t +
         ";\nDROP TABLE " + t + ";\n" + hosts_indexes_sql() + "PRAGMA user_version = " + std::to_string(to) +
         ";\nCOMMIT;";
}

// The columns step 15 carries over. sidebar_tool and edited_ms are absent because steps 16 and 19
// add them later.
const char* const kColumns24 =
    "id, public_id, group_id, sort_order, name, address, port, auth, username, credential_id, "
    "route, proxy_kind, proxy_host, proxy_port, proxy_username, notes, os, last_connected_at, "
    "protocol, serial_baud, serial_data_bits, serial_parity, serial_stop_bits, serial_flow";

// Appended to kColumns24, hence the leading comma. No step from 16 to 24 adds the telnet prompts,
// so they come from the table that step 15 builds.
const char* const kColumns33Tail =
    ", telnet_user_prompt, telnet_pass_prompt, sidebar_tool, edited_ms, directory_follow, "
    "credential_username, one_time_code, one_time_code_prompt, login_commands";

}  // namespace

// Reads the whole table first, sorting rows into those that need an id and ids already in use.
// With rows (1, '') and (2, 'g2'), only row 1 is updated and 'g2' stays. The table name goes
// straight into the SQL, as SQLite cannot bind names, so pass fixed names only.
DbResult<void> fill_sync_ids(Db& db, const char* table) {
  std::set<std::string> taken;
  std::vector<std::int64_t> empty;
  {
    KORVANE_TRY(q, db.prepare(std::string("SELECT id, sync_id FROM ") + table));
    for (;;) {
      KORVANE_TRY(row, q.step());
      if (!row) break;
      KORVANE_TRY(id, q.integer(0));
      KORVANE_TRY(sync_id, q.text(1));
      if (sync_id.empty())
        empty.push_back(id);
      else
        taken.insert(std::move(sync_id));
    }
  }
  // The block above has ended the SELECT, so no read of the table is open while its rows change.
  KORVANE_TRY(update, db.prepare(std::string("UPDATE ") + table + " SET sync_id = ?2 WHERE id = ?1"));
  for (auto id : empty) {
    std::string fresh = new_unique_public_id(taken);
    update.bind(1, id).bind(2, std::string_view(fresh));
    KORVANE_TRY_VOID(update.run());
    // Without this, two rows filled in the same run could be given the same id.
    taken.insert(std::move(fresh));
  }
  return {};
}

// Source and target lists are the same, so values move unchanged and the other columns take the
// V16 table's defaults.
DbResult<void> migrate_hosts_15(Db& db) {
  return code_step(db,
                   [](Db& d) { return d.exec(host_rebuild("hosts_15", HostsShape::V16, kColumns24, kColumns24, 16)); });
}

DbResult<void> migrate_hosts_25(Db& db) {
  return code_step(db, [](Db& d) {
    std::string cols = std::string(kColumns24) + kColumns33Tail;
    // Version 25 has no proxy_command to copy, so each host gets NULL there.
    return d.exec(host_rebuild("hosts_25", HostsShape::V26, cols + ", proxy_command", cols + ", NULL", 26));
  });
}

// One transaction spans several calls: the first script opens it, the last one commits it, and
// code_step rolls it back if anything in between fails.
DbResult<void> migrate_hosts_19(Db& db) {
  return code_step(db, [](Db& d) -> DbResult<void> {
    std::string first = "BEGIN;\n";
    first += std::string("ALTER TABLE groups") + kSyncIdColumn + "ALTER TABLE groups" + kEditedColumn;
    // edited_ms is missing from the copied columns because the stamping loop below sets it.
    first +=
        "CREATE TEMP TABLE credentials_19 AS SELECT * FROM main.credentials;\n"
        "DROP TABLE main.credentials;\n" +
        schema_statement("credentials") +
        "INSERT INTO main.credentials (id, keychain_id, name, kind, username, key_path, "
        "sort_order) SELECT id, keychain_id, name, kind, username, key_path, sort_order FROM "
        "credentials_19;\nDROP TABLE credentials_19;\n";
    first += std::string("ALTER TABLE hosts") + kEditedColumn + "ALTER TABLE bookmarks" + kEditedColumn;
    for (const char* t : {"forwards", "snippet_categories", "snippets"})
      first += std::string("ALTER TABLE ") + t + kSyncIdColumn + "ALTER TABLE " + t + kEditedColumn;
    first += schema_statement("secret_edits") + schema_statement("sync_state") + schema_statement("sync_pending");
    KORVANE_TRY_VOID(d.exec(first));
    for (const char* t : {"groups", "forwards", "snippet_categories", "snippets"})
      KORVANE_TRY_VOID(fill_sync_ids(d, t));
    // Read once, so that the rows of all the tables below carry the same time.
    std::int64_t now = now_ms();
    for (const char* t :
         {"groups", "credentials", "hosts", "bookmarks", "forwards", "snippet_categories", "snippets"}) {
      KORVANE_TRY(stmt, d.prepare(std::string("UPDATE ") + t + " SET edited_ms = ?1"));
      stmt.bind(1, now);
      KORVANE_TRY_VOID(stmt.run());
    }
    // The sync_id indexes come last. Until fill_sync_ids has run, a table's rows all share '', and
    // a unique index would refuse two of them.
    return d.exec(schema_statement("groups_sync_id") + schema_statement("forwards_sync_id") +
                  schema_statement("snippet_categories_sync_id") + schema_statement("snippets_sync_id") +
                  "PRAGMA user_version = 20;\nCOMMIT;");
  });
}

// Succeeds without doing anything if `from` is already at `to` or matches no step. From 14 to 15,
// the entry for 13 is skipped, 14 runs and raises v to 15, and the rest are passed over.
DbResult<void> migrate(Db& db, std::int64_t from, std::int64_t to) {
  std::int64_t v = from;
  for (const auto& step : step_table()) {
    if (step.from != v || v >= to) continue;
    auto r = step.code ? step.code(db) : db.exec(step_sql(step.from));
    if (!r) {
      // An SQL batch that fails midway leaves its BEGIN open. A code step has already rolled back
      // by now, so autocommit is on and this is skipped.
      if (!db.autocommit()) (void)db.exec("ROLLBACK");
      return r;
    }
    ++v;
  }
  return {};
}

}  // namespace korvane::hosts
