#include "hosts/database/writers.h"

#include <nlohmann/json.hpp>

#include "base/try.h"
#include "hosts/model/codes.h"

namespace korvane::hosts {
namespace {

std::optional<std::int64_t> opt(std::optional<Id> v) { return v; }

template <class Bind>
DbResult<void> run_one(Db& db, std::string_view sql, Bind&& bind) {
  KORVANE_TRY(stmt, db.prepare(sql));
  bind(stmt);
  return stmt.run();
}

}  // namespace

std::string models_json(const std::vector<std::string>& models) {
  try {
    return nlohmann::json(models).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception&) {
    return "[]";
  }
}

DbResult<void> insert_group_row(Db& db, const Group& g) {
  return run_one(db,
                 "INSERT INTO groups (id, name, parent_id, sort_order, expanded, sync_id, "
                 "edited_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 [&](Statement& s) {
                   s.bind(1, g.id).bind(2, std::string_view(g.name)).bind(3, opt(g.parent_id));
                   s.bind(4, g.sort_order).bind(5, std::int64_t{g.expanded});
                   s.bind(6, std::string_view(g.sync_id)).bind(7, g.edited_ms);
                 });
}

DbResult<void> update_group_row(Db& db, const Group& g) {
  return run_one(db,
                 "UPDATE groups SET name = ?2, parent_id = ?3, sort_order = ?4, expanded = ?5, "
                 "edited_ms = ?6 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, g.id).bind(2, std::string_view(g.name)).bind(3, opt(g.parent_id));
                   s.bind(4, g.sort_order).bind(5, std::int64_t{g.expanded}).bind(6, g.edited_ms);
                 });
}

DbResult<void> delete_group_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM groups WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> write_group_expanded(Db& db, Id id, bool expanded) {
  return run_one(db, "UPDATE groups SET expanded = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, std::int64_t{expanded}); });
}

DbResult<void> write_all_groups_expanded(Db& db, bool expanded) {
  return run_one(db, "UPDATE groups SET expanded = ?1",
                 [&](Statement& s) { s.bind(1, std::int64_t{expanded}); });
}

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

DbResult<void> write_last_connected(Db& db, Id id, std::int64_t seconds) {
  return run_one(db, "UPDATE hosts SET last_connected_at = ?2 WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id).bind(2, seconds); });
}

DbResult<void> write_host_history_file(Db& db, Id id, const std::optional<std::string>& path,
                                       std::int64_t edited_ms) {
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
  return run_one(db,
                 "INSERT INTO credentials (id, keychain_id, name, kind, username, key_path, "
                 "sort_order, edited_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                 [&](Statement& s) {
                   s.bind(1, c.id).bind(2, std::string_view(c.keychain_id));
                   s.bind(3, std::string_view(c.name)).bind(4, credential_kind_code(c.kind));
                   s.bind(5, std::string_view(c.username)).bind(6, c.key_path);
                   s.bind(7, c.sort_order).bind(8, c.edited_ms);
                 });
}

DbResult<void> update_credential_row(Db& db, const Credential& c) {
  return run_one(db,
                 "UPDATE credentials SET name = ?2, kind = ?3, username = ?4, key_path = ?5, "
                 "sort_order = ?6, edited_ms = ?7 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, c.id).bind(2, std::string_view(c.name));
                   s.bind(3, credential_kind_code(c.kind)).bind(4, std::string_view(c.username));
                   s.bind(5, c.key_path).bind(6, c.sort_order).bind(7, c.edited_ms);
                 });
}

namespace {
void bind_target(Statement& s, int host_index, const std::optional<ForwardTarget>& t) {
  if (t) {
    s.bind(host_index, std::string_view(t->host)).bind(host_index + 1, std::int64_t{t->port});
  } else {
    s.bind_null(host_index).bind_null(host_index + 1);
  }
}
}  // namespace

DbResult<void> insert_forward_row(Db& db, const Forward& f) {
  return run_one(db,
                 "INSERT INTO forwards (id, host_id, name, kind, bind_host, bind_port, "
                 "target_host, target_port, auto_start, sort_order, sync_id, edited_ms) VALUES "
                 "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                 [&](Statement& s) {
                   s.bind(1, f.id).bind(2, f.host_id).bind(3, std::string_view(f.name));
                   s.bind(4, forward_kind_code(f.kind)).bind(5, std::string_view(f.bind_host));
                   s.bind(6, std::int64_t{f.bind_port});
                   bind_target(s, 7, f.target);
                   s.bind(9, std::int64_t{f.auto_start}).bind(10, f.sort_order);
                   s.bind(11, std::string_view(f.sync_id)).bind(12, f.edited_ms);
                 });
}

DbResult<void> update_forward_row(Db& db, const Forward& f) {
  return run_one(db,
                 "UPDATE forwards SET host_id = ?2, name = ?3, kind = ?4, bind_host = ?5, "
                 "bind_port = ?6, target_host = ?7, target_port = ?8, auto_start = ?9, "
                 "sort_order = ?10, edited_ms = ?11 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, f.id).bind(2, f.host_id).bind(3, std::string_view(f.name));
                   s.bind(4, forward_kind_code(f.kind)).bind(5, std::string_view(f.bind_host));
                   s.bind(6, std::int64_t{f.bind_port});
                   bind_target(s, 7, f.target);
                   s.bind(9, std::int64_t{f.auto_start}).bind(10, f.sort_order);
                   s.bind(11, f.edited_ms);
                 });
}

DbResult<void> delete_forward_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM forwards WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_bookmark_row(Db& db, const Bookmark& b) {
  return run_one(db,
                 "INSERT INTO bookmarks (host_id, side, path, sort_order, edited_ms) VALUES (?1, "
                 "?2, ?3, ?4, ?5) ON CONFLICT (host_id, side, path) DO UPDATE SET sort_order = "
                 "excluded.sort_order, edited_ms = excluded.edited_ms",
                 [&](Statement& s) {
                   s.bind(1, b.host_id).bind(2, side_code(b.side)).bind(3, std::string_view(b.path));
                   s.bind(4, b.sort_order).bind(5, b.edited_ms);
                 });
}

DbResult<void> delete_bookmark_row(Db& db, Id host_id, Side side, std::string_view path) {
  return run_one(db, "DELETE FROM bookmarks WHERE host_id = ?1 AND side = ?2 AND path = ?3",
                 [&](Statement& s) { s.bind(1, host_id).bind(2, side_code(side)).bind(3, path); });
}

DbResult<void> insert_snippet_category_row(Db& db, const SnippetCategory& c) {
  return run_one(db,
                 "INSERT INTO snippet_categories (id, name, sync_id, edited_ms, parent_id, "
                 "sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 [&](Statement& s) {
                   s.bind(1, c.id).bind(2, std::string_view(c.name));
                   s.bind(3, std::string_view(c.sync_id)).bind(4, c.edited_ms);
                   s.bind(5, opt(c.parent_id)).bind(6, c.sort_order);
                 });
}

DbResult<void> update_snippet_category_row(Db& db, const SnippetCategory& c) {
  return run_one(db,
                 "UPDATE snippet_categories SET name = ?2, edited_ms = ?3, parent_id = ?4, "
                 "sort_order = ?5 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, c.id).bind(2, std::string_view(c.name)).bind(3, c.edited_ms);
                   s.bind(4, opt(c.parent_id)).bind(5, c.sort_order);
                 });
}

DbResult<void> delete_snippet_category_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM snippet_categories WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id); });
}

namespace {
void bind_scope(Statement& s, int group_index, const SnippetScope& scope) {
  if (const auto* g = std::get_if<ScopeGroup>(&scope)) {
    s.bind(group_index, g->group_id).bind_null(group_index + 1);
  } else if (const auto* h = std::get_if<ScopeHost>(&scope)) {
    s.bind_null(group_index).bind(group_index + 1, h->host_id);
  } else {
    s.bind_null(group_index).bind_null(group_index + 1);
  }
}
}  // namespace

DbResult<void> insert_snippet_row(Db& db, const Snippet& sn) {
  return run_one(db,
                 "INSERT INTO snippets (id, category_id, name, command, scope_group_id, "
                 "scope_host_id, run_on_click, sync_id, edited_ms, sort_order) VALUES (?1, ?2, "
                 "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                 [&](Statement& s) {
                   s.bind(1, sn.id).bind(2, opt(sn.category_id)).bind(3, std::string_view(sn.name));
                   s.bind(4, std::string_view(sn.command));
                   bind_scope(s, 5, sn.scope);
                   s.bind(7, std::int64_t{sn.run_on_click}).bind(8, std::string_view(sn.sync_id));
                   s.bind(9, sn.edited_ms).bind(10, sn.sort_order);
                 });
}

DbResult<void> update_snippet_row(Db& db, const Snippet& sn) {
  return run_one(db,
                 "UPDATE snippets SET category_id = ?2, name = ?3, command = ?4, scope_group_id "
                 "= ?5, scope_host_id = ?6, run_on_click = ?7, edited_ms = ?8, sort_order = ?9 "
                 "WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, sn.id).bind(2, opt(sn.category_id)).bind(3, std::string_view(sn.name));
                   s.bind(4, std::string_view(sn.command));
                   bind_scope(s, 5, sn.scope);
                   s.bind(7, std::int64_t{sn.run_on_click}).bind(8, sn.edited_ms);
                   s.bind(9, sn.sort_order);
                 });
}

DbResult<void> delete_snippet_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM snippets WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_ai_provider_row(Db& db, const AiProvider& p) {
  return run_one(db,
                 "INSERT INTO ai_providers (id, public_id, name, protocol, base_url, models, "
                 "sort_order, edited_ms, context_window) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                 "?9)",
                 [&](Statement& s) {
                   s.bind(1, p.id).bind(2, std::string_view(p.public_id));
                   s.bind(3, std::string_view(p.name)).bind(4, provider_protocol_code(p.protocol));
                   s.bind(5, std::string_view(p.base_url)).bind(6, std::string_view(models_json(p.models)));
                   s.bind(7, p.sort_order).bind(8, p.edited_ms).bind(9, p.context_window);
                 });
}

DbResult<void> update_ai_provider_row(Db& db, const AiProvider& p) {
  return run_one(db,
                 "UPDATE ai_providers SET name = ?2, protocol = ?3, base_url = ?4, models = ?5, "
                 "sort_order = ?6, edited_ms = ?7, context_window = ?8 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, p.id).bind(2, std::string_view(p.name));
                   s.bind(3, provider_protocol_code(p.protocol)).bind(4, std::string_view(p.base_url));
                   s.bind(5, std::string_view(models_json(p.models))).bind(6, p.sort_order);
                   s.bind(7, p.edited_ms).bind(8, p.context_window);
                 });
}

DbResult<void> delete_ai_provider_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM ai_providers WHERE id = ?1", [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_terminal_group_row(Db& db, const TerminalGroup& g) {
  return run_one(db,
                 "INSERT INTO terminal_groups (id, name, sort_order, expanded) VALUES (?1, ?2, "
                 "?3, ?4)",
                 [&](Statement& s) {
                   s.bind(1, g.id).bind(2, std::string_view(g.name)).bind(3, g.sort_order);
                   s.bind(4, std::int64_t{g.expanded});
                 });
}

DbResult<void> update_terminal_group_row(Db& db, const TerminalGroup& g) {
  return run_one(db,
                 "UPDATE terminal_groups SET name = ?2, sort_order = ?3, expanded = ?4 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, g.id).bind(2, std::string_view(g.name)).bind(3, g.sort_order);
                   s.bind(4, std::int64_t{g.expanded});
                 });
}

DbResult<void> delete_terminal_group_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM terminal_groups WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> insert_saved_terminal_row(Db& db, const SavedTerminal& t) {
  return run_one(db,
                 "INSERT INTO saved_terminals (id, group_id, name, renamed, title, directory, "
                 "sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 [&](Statement& s) {
                   s.bind(1, t.id).bind(2, opt(t.group_id)).bind(3, std::string_view(t.name));
                   s.bind(4, std::int64_t{t.renamed}).bind(5, t.title).bind(6, t.directory);
                   s.bind(7, t.sort_order);
                 });
}

DbResult<void> update_saved_terminal_row(Db& db, const SavedTerminal& t) {
  return run_one(db,
                 "UPDATE saved_terminals SET group_id = ?2, name = ?3, renamed = ?4, title = ?5, "
                 "directory = ?6, sort_order = ?7 WHERE id = ?1",
                 [&](Statement& s) {
                   s.bind(1, t.id).bind(2, opt(t.group_id)).bind(3, std::string_view(t.name));
                   s.bind(4, std::int64_t{t.renamed}).bind(5, t.title).bind(6, t.directory);
                   s.bind(7, t.sort_order);
                 });
}

DbResult<void> delete_saved_terminal_row(Db& db, Id id) {
  return run_one(db, "DELETE FROM saved_terminals WHERE id = ?1",
                 [&](Statement& s) { s.bind(1, id); });
}

DbResult<void> write_legacy_server(Db& db, std::string_view address, std::uint16_t port) {
  return run_one(db, "INSERT OR IGNORE INTO legacy_servers (address, port) VALUES (?1, ?2)",
                 [&](Statement& s) { s.bind(1, address).bind(2, std::int64_t{port}); });
}

DbResult<void> write_sync_state(Db& db, const std::vector<std::uint8_t>& state) {
  return run_one(db,
                 "INSERT INTO sync_state (one, state) VALUES (1, ?1) ON CONFLICT (one) DO UPDATE "
                 "SET state = excluded.state",
                 [&](Statement& s) { s.bind_blob(1, state); });
}

DbResult<void> set_sync_pending(Db& db, std::string_view kind, std::string_view id, bool mark) {
  return run_one(db,
                 mark ? "INSERT OR IGNORE INTO sync_pending (kind, id) VALUES (?1, ?2)"
                      : "DELETE FROM sync_pending WHERE kind = ?1 AND id = ?2",
                 [&](Statement& s) { s.bind(1, kind).bind(2, id); });
}

DbResult<void> write_secret_edit(Db& db, std::string_view kind, std::string_view id,
                                 std::int64_t edited_ms) {
  return run_one(db,
                 "INSERT INTO secret_edits (kind, id, edited_ms) VALUES (?1, ?2, ?3) ON CONFLICT "
                 "(kind, id) DO UPDATE SET edited_ms = excluded.edited_ms",
                 [&](Statement& s) { s.bind(1, kind).bind(2, id).bind(3, edited_ms); });
}

}  // namespace korvane::hosts
