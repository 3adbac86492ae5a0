/*
 * Turns calls on hosts records into single SQL statements. Functions that save whole records hand
 * them to insert_row() or update_row() with a table description, while those that touch one
 * column, delete by key or keep sync bookkeeping spell out their SQL and go through run_one(). No
 * function here begins a transaction itself, so a caller that needs several writes to stand or
 * fall together must provide one, for example with run_write(). Failures come back in the
 * DbResult.
 */
#include "hosts/database/writers.h"

#include <nlohmann/json.hpp>

#include "base/try.h"
#include "hosts/database/sqlite.h"
#include "hosts/database/tables.h"
#include "hosts/model/codes.h"

namespace korvane::hosts {
namespace {

// Prepares sql, lets bind fill the parameters and then runs the statement once. bind must take the
// statement by reference, since the same object is run afterwards.
template <class Bind>
DbResult<void> run_one(Db& db, std::string_view sql, Bind&& bind) {
  KORVANE_TRY(stmt, db.prepare(sql));
  bind(stmt);
  return stmt.run();
}

}  // namespace

std::string models_json(const std::vector<std::string>& models) {
  try {
    // Indent -1 gives text without line breaks, and ensure_ascii false keeps non-ASCII characters
    // as they are. The strict handler throws on invalid UTF-8, which the catch below turns into an
    // empty array.
    return nlohmann::json(models).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception&) {
    return "[]";
  }
}

DbResult<void> insert_group_row(Db& db, const Group& g) {
  return insert_row(db, kGroupTable, g);
}

DbResult<void> update_group_row(Db& db, const Group& g) {
  return update_row(db, kGroupTable, g);
}

// In the version-13 tables parent_id and group_id cascade, so with foreign keys on one delete also
// removes the child groups and the hosts in them.
DbResult<void> delete_group_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM groups WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

// A bool in braces widens to 0 or 1, the two values the version-13 CHECK on expanded accepts.
DbResult<void> write_group_expanded(Db& db, Id id, bool expanded) {
  return run_one(db, "UPDATE groups SET expanded = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, std::int64_t{expanded}); });
}

DbResult<void> write_all_groups_expanded(Db& db, bool expanded) {
  return run_one(db, "UPDATE groups SET expanded = ?1", [&](Statement& s) { s.bind(1, std::int64_t{expanded}); });
}

// The version-13 tables drop the host's own jumps, bookmarks and forwards with it, but an entry in
// another host's chain keeps its position and gets a NULL jump_id.
DbResult<void> delete_host_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM hosts WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> write_host_os(Db& db, Id id, std::optional<OsKind> os) {
  return run_one(db, "UPDATE hosts SET os = ?2 WHERE id = ?1", [&](Statement& s) {
    s.bind(1, id);
    if (os)
      s.bind(2, os_code(*os));
    else
      s.bind_null(2);
  });
}

// Leaves edited_ms as it was, unlike write_host_history_file().
DbResult<void> write_last_connected(Db& db, Id id, std::int64_t seconds) {
  return run_one(db, "UPDATE hosts SET last_connected_at = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, seconds); });
}

// Both columns change in one statement, so the path is not stored without its edit time.
DbResult<void> write_host_history_file(Db& db, Id id, const std::optional<std::string>& path, std::int64_t edited_ms) {
  return run_one(db, "UPDATE hosts SET history_file = ?2, edited_ms = ?3 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, path).bind(3, edited_ms); });
}

DbResult<void> write_host_sidebar_tool(Db& db, Id id, const std::optional<std::string>& tool) {
  return run_one(db, "UPDATE hosts SET sidebar_tool = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, tool); });
}

DbResult<void> write_host_sync_browsing(Db& db, Id id, bool on) {
  return run_one(db, "UPDATE hosts SET sync_browsing = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, std::int64_t{on}); });
}

// An empty optional is stored as NULL, which stays distinct from false, stored as 0.
DbResult<void> write_host_directory_follow(Db& db, Id id, std::optional<bool> follow) {
  return run_one(db, "UPDATE hosts SET directory_follow = ?2 WHERE id = ?1", [&](Statement& s) {
    s.bind(1, id);
    if (follow)
      s.bind(2, std::int64_t{*follow});
    else
      s.bind_null(2);
  });
}

DbResult<void> insert_credential_row(Db& db, const Credential& c) {
  return insert_row(db, kCredentialTable, c);
}

DbResult<void> update_credential_row(Db& db, const Credential& c) {
  return update_row(db, kCredentialTable, c);
}

DbResult<void> insert_forward_row(Db& db, const Forward& f) {
  return insert_row(db, kForwardTable, f);
}

DbResult<void> update_forward_row(Db& db, const Forward& f) {
  return update_row(db, kForwardTable, f);
}

DbResult<void> delete_forward_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM forwards WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

// Repeating a host, side and path replaces the stored row: order 0 with edit time 1, followed by 4
// and 9, leaves one row with 4 and 9.
DbResult<void> insert_bookmark_row(Db& db, const Bookmark& b) {
  return insert_row(db, kBookmarkTable, b);
}

// A bookmark is found by host, side and path together, and the path is compared as written: /srv
// does not remove /srv/.
DbResult<void> delete_bookmark_row(Db& db, Id host_id, Side side, std::string_view path) {
  return run_one(db, "DELETE FROM bookmarks WHERE host_id = ?1 AND side = ?2 AND path = ?3",
                 [&](Statement& s) { s.bind(1, host_id).bind(2, side_code(side)).bind(3, path); });
}

DbResult<void> insert_snippet_category_row(Db& db, const SnippetCategory& c) {
  return insert_row(db, kSnippetCategoryTable, c);
}

DbResult<void> update_snippet_category_row(Db& db, const SnippetCategory& c) {
  return update_row(db, kSnippetCategoryTable, c);
}

DbResult<void> delete_snippet_category_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM snippet_categories WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_snippet_row(Db& db, const Snippet& sn) {
  return insert_row(db, kSnippetTable, sn);
}

DbResult<void> update_snippet_row(Db& db, const Snippet& sn) {
  return update_row(db, kSnippetTable, sn);
}

DbResult<void> delete_snippet_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM snippets WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_ai_provider_row(Db& db, const AiProvider& p) {
  return insert_row(db, kAiProviderTable, p);
}

DbResult<void> update_ai_provider_row(Db& db, const AiProvider& p) {
  return update_row(db, kAiProviderTable, p);
}

DbResult<void> delete_ai_provider_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM ai_providers WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_terminal_group_row(Db& db, const TerminalGroup& g) {
  return insert_row(db, kTerminalGroupTable, g);
}

DbResult<void> update_terminal_group_row(Db& db, const TerminalGroup& g) {
  return update_row(db, kTerminalGroupTable, g);
}

DbResult<void> delete_terminal_group_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM terminal_groups WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_saved_terminal_row(Db& db, const SavedTerminal& t) {
  return insert_row(db, kSavedTerminalTable, t);
}

DbResult<void> update_saved_terminal_row(Db& db, const SavedTerminal& t) {
  return update_row(db, kSavedTerminalTable, t);
}

DbResult<void> delete_saved_terminal_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM saved_terminals WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

// A repeated address and port is skipped without an error, so success does not prove that a row
// was added.
DbResult<void> write_legacy_server(Db& db, std::string_view address, std::uint16_t port) {
  return run_one(db, "INSERT OR IGNORE INTO legacy_servers (address, port) VALUES (?1, ?2)",
                 [&](Statement& s) { s.bind(1, address).bind(2, std::int64_t{port}); });
}

// The constant key 1 keeps these writes on one row: the first call inserts it and later ones
// overwrite its state.
DbResult<void> write_sync_state(Db& db, const std::vector<std::uint8_t>& state) {
  return run_one(db,
                 "INSERT INTO sync_state (one, state) VALUES (1, ?1) ON CONFLICT (one) DO UPDATE "
                 "SET state = excluded.state",
                 [&](Statement& s) { s.bind_blob(1, state); });
}

// Both statements number kind as ?1 and id as ?2, so one binding serves either; renumbering one
// text alone would break that. Marking twice or clearing an absent mark succeeds.
DbResult<void> set_sync_pending(Db& db, std::string_view kind, std::string_view id, bool mark) {
  return run_one(db,
                 mark ? "INSERT OR IGNORE INTO sync_pending (kind, id) VALUES (?1, ?2)"
                      : "DELETE FROM sync_pending WHERE kind = ?1 AND id = ?2",
                 [&](Statement& s) { s.bind(1, kind).bind(2, id); });
}

// The new time replaces the stored one even when it is smaller; no comparison is made.
DbResult<void> write_secret_edit(Db& db, std::string_view kind, std::string_view id, std::int64_t edited_ms) {
  return run_one(db,
                 "INSERT INTO secret_edits (kind, id, edited_ms) VALUES (?1, ?2, ?3) ON CONFLICT "
                 "(kind, id) DO UPDATE SET edited_ms = excluded.edited_ms",
                 [&](Statement& s) { s.bind(1, kind).bind(2, id).bind(3, edited_ms); });
}

}  // namespace korvane::hosts
