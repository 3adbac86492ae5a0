/*
 * Writes hosts, ordering changes, credential removals and saved terminal tabs to the SQLite
 * database. Storing a host first checks its addresses, then writes its main row and replaces its
 * jump and login rule rows inside a single run_write call. The order writers share a helper that
 * runs one prepared UPDATE for each item of a list. Each step hands back a DbResult, and the first
 * error skips the steps after it.
 */
#include "hosts/database/host_writers.h"

#include "base/try.h"
#include "hosts/database/sqlite.h"
#include "hosts/database/tables.h"
#include "hosts/database/write_scope.h"
#include "hosts/model/address.h"
#include "hosts/model/codes.h"

namespace korvane::hosts {
namespace {

// Uses SQLite's own constraint code, so a refusal made here reaches the caller under the same code
// as a constraint broken in the database.
DbError refused(std::string what) {
  return DbError{SQLITE_CONSTRAINT, std::move(what)};
}

// Prepares the statement once and runs it for each item in turn. The binders used here set every
// parameter of their SQL, so no value carries over from the item before. An empty list runs
// nothing and succeeds; the first failing item ends the loop.
template <class T>
DbResult<void> for_each_bound(Db& db, std::string_view sql, const std::vector<T>& items, const auto& bind) {
  KORVANE_TRY(stmt, db.prepare(sql));
  for (const auto& item : items) {
    bind(stmt, item);
    KORVANE_TRY_VOID(stmt.run());
  }
  return {};
}

std::optional<std::int64_t> opt(std::optional<Id> v) {
  return v;
}

}  // namespace

DbResult<void> check_host_addresses(const Host& h) {
  if (h.is_serial()) {
    // Read as unsigned char because, where char is signed, the bytes of a UTF-8 name from 0x80 up
    // would be negative and count as below 0x20. A tab, 0x09, is refused and /dev/ttyS0 passes.
    for (unsigned char ch : h.address)
      if (ch < 0x20 || ch == 0x7f) return std::unexpected(refused("not a device name: " + h.address));
    return {};
  }
  if (!is_valid_host_address(h.address)) return std::unexpected(refused("not a host name or IP address: " + h.address));
  if (const auto* p = std::get_if<RouteProxy>(&h.route); p && !is_valid_host_address(p->host))
    return std::unexpected(refused("not a host name or IP address: " + p->host));
  return {};
}

// Deletes the stored chain first, so going from three jumps to one leaves no old rows at positions
// 1 and 2, and a host whose route is no longer a jump ends with none. It makes no run_write call
// itself; the insert and update of a host call it inside theirs.
DbResult<void> replace_host_jumps(Db& db, const Host& h) {
  {
    KORVANE_TRY(del, db.prepare("DELETE FROM host_jumps WHERE host_id = ?1"));
    del.bind(1, h.id);
    KORVANE_TRY_VOID(del.run());
  }
  const auto* jump = std::get_if<RouteJump>(&h.route);
  if (!jump) return {};
  KORVANE_TRY(ins, db.prepare("INSERT INTO host_jumps (host_id, position, jump_id) VALUES (?1, ?2, ?3)"));
  for (size_t i = 0; i < jump->chain.size(); ++i) {
    // The index becomes the position the load sorts by. An entry without a host id still takes its
    // place in the chain.
    ins.bind(1, h.id).bind(2, static_cast<std::int64_t>(i)).bind(3, opt(jump->chain[i]));
    KORVANE_TRY_VOID(ins.run());
  }
  return {};
}

DbResult<void> replace_login_rules(Db& db, const Host& h) {
  {
    KORVANE_TRY(del, db.prepare("DELETE FROM login_rules WHERE host_id = ?1"));
    del.bind(1, h.id);
    KORVANE_TRY_VOID(del.run());
  }
  // Tested after the delete, so that a host switched from telnet to another protocol loses its old
  // rules.
  if (!h.is_telnet()) return {};
  KORVANE_TRY(ins, db.prepare("INSERT INTO login_rules (host_id, position, rule_id, expect, send, "
                              "hidden) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (size_t i = 0; i < h.login_rules.size(); ++i) {
    const auto& r = h.login_rules[i];
    ins.bind(1, h.id).bind(2, static_cast<std::int64_t>(i)).bind(3, std::string_view(r.rule_id));
    // The text of a hidden rule is held back from this table: an empty view is bound instead, and
    // the hidden flag marks the row.
    ins.bind(4, std::string_view(r.expect)).bind(5, r.hidden ? std::string_view() : std::string_view(r.send));
    ins.bind(6, std::int64_t{r.hidden});
    KORVANE_TRY_VOID(ins.run());
  }
  return {};
}

DbResult<void> insert_host_row(Db& db, const Host& h) {
  KORVANE_TRY_VOID(check_host_addresses(h));
  return run_write(db, [&](Db& d) -> DbResult<void> {
    // The host row goes in first because the jump and rule rows refer to it by id.
    KORVANE_TRY_VOID(insert_row(d, kHostTable, host_row(h)));
    KORVANE_TRY_VOID(replace_host_jumps(d, h));
    return replace_login_rules(d, h);
  });
}

DbResult<void> update_host_row(Db& db, const Host& h) {
  KORVANE_TRY_VOID(check_host_addresses(h));
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(update_row(d, kHostTable, host_row(h)));
    KORVANE_TRY_VOID(replace_host_jumps(d, h));
    return replace_login_rules(d, h);
  });
}

DbResult<void> write_tree_order(Db& db, const std::vector<Group>& groups, const std::vector<Host>& hosts) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(
        for_each_bound(d, "UPDATE groups SET parent_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1", groups,
                       [](Statement& s, const Group& g) {
                         s.bind(1, g.id).bind(2, opt(g.parent_id)).bind(3, g.sort_order).bind(4, g.edited_ms);
                       }));
    return for_each_bound(d, "UPDATE hosts SET group_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1", hosts,
                          [](Statement& s, const Host& h) {
                            s.bind(1, h.id).bind(2, opt(h.group_id)).bind(3, h.sort_order).bind(4, h.edited_ms);
                          });
  });
}

DbResult<void> write_snippet_tree_order(Db& db, const std::vector<SnippetCategory>& categories,
                                        const std::vector<Snippet>& snippets) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(
        for_each_bound(d, "UPDATE snippet_categories SET parent_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1",
                       categories, [](Statement& s, const SnippetCategory& c) {
                         s.bind(1, c.id).bind(2, opt(c.parent_id)).bind(3, c.sort_order).bind(4, c.edited_ms);
                       }));
    return for_each_bound(d, "UPDATE snippets SET category_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1",
                          snippets, [](Statement& s, const Snippet& n) {
                            s.bind(1, n.id).bind(2, opt(n.category_id)).bind(3, n.sort_order).bind(4, n.edited_ms);
                          });
  });
}

DbResult<void> write_project_order(Db& db, const std::vector<TerminalGroup>& groups,
                                   const std::vector<SavedTerminal>& terminals) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(
        for_each_bound(d, "UPDATE terminal_groups SET sort_order = ?2 WHERE id = ?1", groups,
                       [](Statement& s, const TerminalGroup& g) { s.bind(1, g.id).bind(2, g.sort_order); }));
    return for_each_bound(
        d, "UPDATE saved_terminals SET group_id = ?2, sort_order = ?3 WHERE id = ?1", terminals,
        [](Statement& s, const SavedTerminal& t) { s.bind(1, t.id).bind(2, opt(t.group_id)).bind(3, t.sort_order); });
  });
}

// Host, side and path together pick the row, since no bookmark id is used. Host and side come from
// the arguments and apply to the whole list.
DbResult<void> write_bookmark_order(Db& db, Id host_id, Side side, const std::vector<Bookmark>& bookmarks) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    return for_each_bound(d,
                          "UPDATE bookmarks SET sort_order = ?4, edited_ms = ?5 WHERE host_id = "
                          "?1 AND side = ?2 AND path = ?3",
                          bookmarks, [&](Statement& s, const Bookmark& b) {
                            s.bind(1, host_id).bind(2, side_code(side));
                            s.bind(3, std::string_view(b.path)).bind(4, b.sort_order).bind(5, b.edited_ms);
                          });
  });
}

// Gives the linked hosts a login of their own, then deletes the credential. The update must come
// first, as its subquery reads the row that the delete removes. With a credential for deploy, a
// host whose credential_username is alice ends with username alice, and one where it is NULL ends
// with deploy.
DbResult<void> delete_credential_rows(Db& db, Id credential_id, bool no_password, std::int64_t edited_ms) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    {
      // SQLite works out the right-hand sides from the row as it was, so credential_username can
      // be read and cleared in one statement.
      KORVANE_TRY(s, d.prepare("UPDATE hosts SET auth = ?2, credential_id = NULL, username = "
                               "COALESCE(credential_username, (SELECT username FROM credentials "
                               "WHERE id = ?1)), credential_username = NULL, edited_ms = ?3 "
                               "WHERE credential_id = ?1"));
      s.bind(1, credential_id).bind(2, std::string_view(no_password ? "no-password" : "password"));
      s.bind(3, edited_ms);
      KORVANE_TRY_VOID(s.run());
    }
    KORVANE_TRY(del, d.prepare("DELETE FROM credentials WHERE id = ?1"));
    del.bind(1, credential_id);
    return del.run();
  });
}

// Replaces the whole list, so positions run from 0 without gaps and an empty list leaves the table
// empty.
DbResult<void> write_terminal_tabs(Db& db, const std::vector<SavedTerminalTab>& tabs) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(d.exec("DELETE FROM saved_terminal_tabs"));
    KORVANE_TRY(ins, d.prepare("INSERT INTO saved_terminal_tabs (position, terminal_id, front) "
                               "VALUES (?1, ?2, ?3)"));
    for (size_t i = 0; i < tabs.size(); ++i) {
      ins.bind(1, static_cast<std::int64_t>(i)).bind(2, tabs[i].terminal_id);
      ins.bind(3, std::int64_t{tabs[i].front});
      KORVANE_TRY_VOID(ins.run());
    }
    return {};
  });
}

}  // namespace korvane::hosts
