/*
 * Declares the writers that store, change and delete hosts data on an open Db, one statement per
 * call. Whole records are passed by reference, while single-column writers take the row's id and
 * the new value. Errors are returned in DbResult<void>, which carries no count of changed rows.
 * Saves that span several calls need a transaction around them to be atomic.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/database/db_error.h"
#include "hosts/model/records.h"

namespace korvane::hosts {

// A declaration is enough here because Db is passed by reference.
class Db;  // hosts/database/sqlite.h: the writers take it open

// Single-statement row writers. Each runs one fixed statement with bound parameters.
DbResult<void> insert_group_row(Db& db, const Group& g);
// An id with no row is not an error; nothing changes.
DbResult<void> update_group_row(Db& db, const Group& g);
DbResult<void> delete_group_row(Db& db, Id id);
DbResult<void> write_group_expanded(Db& db, Id id, bool expanded);
DbResult<void> write_all_groups_expanded(Db& db, bool expanded);
DbResult<void> delete_host_row(Db& db, Id id);
// An empty optional clears the column to NULL.
DbResult<void> write_host_os(Db& db, Id id, std::optional<OsKind> os);
DbResult<void> write_last_connected(Db& db, Id id, std::int64_t seconds);
DbResult<void> write_host_history_file(Db& db, Id id, const std::optional<std::string>& path, std::int64_t edited_ms);
DbResult<void> write_host_sidebar_tool(Db& db, Id id, const std::optional<std::string>& tool);
DbResult<void> write_host_sync_browsing(Db& db, Id id, bool on);
DbResult<void> write_host_directory_follow(Db& db, Id id, std::optional<bool> follow);
// No matching delete stands here: a credential that hosts still refer to cannot be deleted until
// those hosts are changed.
DbResult<void> insert_credential_row(Db& db, const Credential& c);
DbResult<void> update_credential_row(Db& db, const Credential& c);
DbResult<void> insert_forward_row(Db& db, const Forward& f);
DbResult<void> update_forward_row(Db& db, const Forward& f);
DbResult<void> delete_forward_row(Db& db, Id id);
DbResult<void> insert_bookmark_row(Db& db, const Bookmark& b);
// Bookmarks are addressed by host, side and path, not by an id of their own.
DbResult<void> delete_bookmark_row(Db& db, Id host_id, Side side, std::string_view path);
DbResult<void> insert_snippet_category_row(Db& db, const SnippetCategory& c);
DbResult<void> update_snippet_category_row(Db& db, const SnippetCategory& c);
DbResult<void> delete_snippet_category_row(Db& db, Id id);
DbResult<void> insert_snippet_row(Db& db, const Snippet& s);
DbResult<void> update_snippet_row(Db& db, const Snippet& s);
DbResult<void> delete_snippet_row(Db& db, Id id);
DbResult<void> insert_ai_provider_row(Db& db, const AiProvider& p);
DbResult<void> update_ai_provider_row(Db& db, const AiProvider& p);
DbResult<void> delete_ai_provider_row(Db& db, Id id);
DbResult<void> insert_terminal_group_row(Db& db, const TerminalGroup& g);
DbResult<void> update_terminal_group_row(Db& db, const TerminalGroup& g);
DbResult<void> delete_terminal_group_row(Db& db, Id id);
DbResult<void> insert_saved_terminal_row(Db& db, const SavedTerminal& t);
DbResult<void> update_saved_terminal_row(Db& db, const SavedTerminal& t);
DbResult<void> delete_saved_terminal_row(Db& db, Id id);
// Writing the same pair again leaves a single row.
DbResult<void> write_legacy_server(Db& db, std::string_view address, std::uint16_t port);
// Replaces the whole stored state; nothing is appended.
DbResult<void> write_sync_state(Db& db, const std::vector<std::uint8_t>& state);
// Marks (INSERT OR IGNORE) or clears (DELETE) one pending sync mark.
DbResult<void> set_sync_pending(Db& db, std::string_view kind, std::string_view id, bool mark);
// Keeps one time per kind and id, the last one written.
DbResult<void> write_secret_edit(Db& db, std::string_view kind, std::string_view id, std::int64_t edited_ms);

// The models of a provider as a compact JSON array text.
std::string models_json(const std::vector<std::string>& models);

}  // namespace korvane::hosts
