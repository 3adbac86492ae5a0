#include "hosts/database/host_writers.h"

#include "base/try.h"
#include "hosts/database/write_scope.h"
#include "hosts/model/address.h"
#include "hosts/model/codes.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {
namespace {

std::optional<std::string> non_empty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

const char* const kInsertHost =
    "INSERT INTO hosts (id, public_id, group_id, sort_order, name, address, port, auth, "
    "username, credential_id, route, proxy_kind, proxy_host, proxy_port, proxy_username, notes, "
    "os, protocol, serial_baud, serial_data_bits, serial_parity, serial_stop_bits, serial_flow, "
    "telnet_user_prompt, telnet_pass_prompt, sidebar_tool, edited_ms, directory_follow, "
    "credential_username, one_time_code, one_time_code_prompt, login_commands, proxy_command, "
    "sync_browsing, legacy_algorithms, backspace, shell_only, line_delay_ms, character_delay_ms, "
    "history_file) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
    "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33, "
    "?34, ?35, ?36, ?37, ?38, ?39, ?40)";

const char* const kUpdateHost =
    "UPDATE hosts SET group_id = ?2, sort_order = ?3, name = ?4, address = ?5, port = ?6, auth "
    "= ?7, username = ?8, credential_id = ?9, route = ?10, proxy_kind = ?11, proxy_host = ?12, "
    "proxy_port = ?13, proxy_username = ?14, notes = ?15, serial_baud = ?16, serial_data_bits = "
    "?17, serial_parity = ?18, serial_stop_bits = ?19, serial_flow = ?20, telnet_user_prompt = "
    "?21, telnet_pass_prompt = ?22, protocol = ?23, edited_ms = ?24, credential_username = ?25, "
    "one_time_code = ?26, one_time_code_prompt = ?27, login_commands = ?28, proxy_command = ?29, "
    "legacy_algorithms = ?30, backspace = ?31, shell_only = ?32, line_delay_ms = ?33, "
    "character_delay_ms = ?34, history_file = ?35 WHERE id = ?1";

DbError refused(std::string what) { return DbError{SQLITE_CONSTRAINT, std::move(what)}; }

template <class T>
DbResult<void> for_each_bound(Db& db, std::string_view sql, const std::vector<T>& items,
                              const auto& bind) {
  KORVANE_TRY(stmt, db.prepare(sql));
  for (const auto& item : items) {
    bind(stmt, item);
    KORVANE_TRY_VOID(stmt.run());
  }
  return {};
}

std::optional<std::int64_t> opt(std::optional<Id> v) { return v; }

}  // namespace

HostColumns host_column_values(const Host& h) {
  HostColumns c;
  bool ssh = h.is_ssh();
  c.auth = h.credential_id ? "credential" : h.no_password ? "no-password" : "password";
  if (!h.credential_id) c.username = h.username;
  if (h.credential_id && !h.username_follows_credential && !h.username.empty())
    c.credential_username = h.username;
  if (std::holds_alternative<RouteDirect>(h.route)) {
    c.route = "direct";
  } else if (std::holds_alternative<RouteJump>(h.route)) {
    c.route = "jump";
  } else if (const auto* p = std::get_if<RouteProxy>(&h.route)) {
    c.route = "proxy";
    c.proxy_kind = std::string(proxy_kind_code(p->kind));
    c.proxy_host = p->host;
    c.proxy_port = p->port;
    c.proxy_username = p->username;
  } else {
    c.route = "proxy-command";
    c.proxy_command = std::get<RouteProxyCommand>(h.route).command;
  }
  if (h.os) c.os = std::string(os_code(*h.os));
  if (const auto* s = std::get_if<SerialSettings>(&h.protocol)) {
    c.protocol = "serial";
    c.serial_baud = s->baud;
    c.serial_data_bits = s->data_bits;
    c.serial_parity = std::string(parity_code(s->parity));
    c.serial_stop_bits = s->stop_bits;
    c.serial_flow = std::string(flow_code(s->flow));
  } else if (const auto* t = std::get_if<ProtocolTelnet>(&h.protocol)) {
    c.protocol = "telnet";
    c.telnet_user_prompt = non_empty(t->user_prompt);
    c.telnet_pass_prompt = non_empty(t->pass_prompt);
  } else {
    c.protocol = "ssh";
  }
  if (ssh && h.one_time_code.on) {
    c.one_time_code = 1;
    if (h.one_time_code.prompt && !h.one_time_code.prompt->empty())
      c.one_time_code_prompt = h.one_time_code.prompt;
  }
  if (ssh) c.login_commands = h.login_commands;
  c.legacy_algorithms = ssh && h.legacy_algorithms;
  c.shell_only = ssh && h.shell_only;
  c.backspace = std::string(backspace_code(h.backspace));
  if (ssh && h.history_file && is_valid_history_file(*h.history_file)) c.history_file = h.history_file;
  return c;
}

DbResult<void> check_host_addresses(const Host& h) {
  if (h.is_serial()) {
    for (unsigned char ch : h.address)
      if (ch < 0x20 || ch == 0x7f) return std::unexpected(refused("not a device name: " + h.address));
    return {};
  }
  if (!is_valid_host_address(h.address))
    return std::unexpected(refused("not a host name or IP address: " + h.address));
  if (const auto* p = std::get_if<RouteProxy>(&h.route); p && !is_valid_host_address(p->host))
    return std::unexpected(refused("not a host name or IP address: " + p->host));
  return {};
}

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
  if (!h.is_telnet()) return {};
  KORVANE_TRY(ins, db.prepare("INSERT INTO login_rules (host_id, position, rule_id, expect, send, "
                              "hidden) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (size_t i = 0; i < h.login_rules.size(); ++i) {
    const auto& r = h.login_rules[i];
    ins.bind(1, h.id).bind(2, static_cast<std::int64_t>(i)).bind(3, std::string_view(r.rule_id));
    ins.bind(4, std::string_view(r.expect)).bind(5, r.hidden ? std::string_view() : std::string_view(r.send));
    ins.bind(6, std::int64_t{r.hidden});
    KORVANE_TRY_VOID(ins.run());
  }
  return {};
}

DbResult<void> insert_host_row(Db& db, const Host& h) {
  KORVANE_TRY_VOID(check_host_addresses(h));
  return run_write(db, [&](Db& d) -> DbResult<void> {
    HostColumns c = host_column_values(h);
    KORVANE_TRY(s, d.prepare(kInsertHost));
    s.bind(1, h.id).bind(2, std::string_view(h.public_id)).bind(3, opt(h.group_id));
    s.bind(4, h.sort_order).bind(5, std::string_view(h.name)).bind(6, std::string_view(h.address));
    s.bind(7, std::int64_t{h.port}).bind(8, std::string_view(c.auth)).bind(9, c.username);
    s.bind(10, opt(h.credential_id)).bind(11, std::string_view(c.route)).bind(12, c.proxy_kind);
    s.bind(13, c.proxy_host).bind(14, c.proxy_port).bind(15, c.proxy_username);
    s.bind(16, std::string_view(h.notes)).bind(17, c.os).bind(18, std::string_view(c.protocol));
    s.bind(19, c.serial_baud).bind(20, c.serial_data_bits).bind(21, c.serial_parity);
    s.bind(22, c.serial_stop_bits).bind(23, c.serial_flow).bind(24, c.telnet_user_prompt);
    s.bind(25, c.telnet_pass_prompt).bind(26, h.sidebar_tool).bind(27, h.edited_ms);
    if (h.directory_follow)
      s.bind(28, std::int64_t{*h.directory_follow});
    else
      s.bind_null(28);
    s.bind(29, c.credential_username).bind(30, c.one_time_code).bind(31, c.one_time_code_prompt);
    s.bind(32, std::string_view(c.login_commands)).bind(33, c.proxy_command);
    s.bind(34, std::int64_t{h.sync_browsing}).bind(35, c.legacy_algorithms);
    s.bind(36, std::string_view(c.backspace)).bind(37, c.shell_only);
    s.bind(38, std::int64_t{h.line_delay_ms}).bind(39, std::int64_t{h.character_delay_ms});
    s.bind(40, c.history_file);
    KORVANE_TRY_VOID(s.run());
    KORVANE_TRY_VOID(replace_host_jumps(d, h));
    return replace_login_rules(d, h);
  });
}

DbResult<void> update_host_row(Db& db, const Host& h) {
  KORVANE_TRY_VOID(check_host_addresses(h));
  return run_write(db, [&](Db& d) -> DbResult<void> {
    HostColumns c = host_column_values(h);
    KORVANE_TRY(s, d.prepare(kUpdateHost));
    s.bind(1, h.id).bind(2, opt(h.group_id)).bind(3, h.sort_order);
    s.bind(4, std::string_view(h.name)).bind(5, std::string_view(h.address));
    s.bind(6, std::int64_t{h.port}).bind(7, std::string_view(c.auth)).bind(8, c.username);
    s.bind(9, opt(h.credential_id)).bind(10, std::string_view(c.route)).bind(11, c.proxy_kind);
    s.bind(12, c.proxy_host).bind(13, c.proxy_port).bind(14, c.proxy_username);
    s.bind(15, std::string_view(h.notes)).bind(16, c.serial_baud).bind(17, c.serial_data_bits);
    s.bind(18, c.serial_parity).bind(19, c.serial_stop_bits).bind(20, c.serial_flow);
    s.bind(21, c.telnet_user_prompt).bind(22, c.telnet_pass_prompt);
    s.bind(23, std::string_view(c.protocol)).bind(24, h.edited_ms).bind(25, c.credential_username);
    s.bind(26, c.one_time_code).bind(27, c.one_time_code_prompt);
    s.bind(28, std::string_view(c.login_commands)).bind(29, c.proxy_command);
    s.bind(30, c.legacy_algorithms).bind(31, std::string_view(c.backspace)).bind(32, c.shell_only);
    s.bind(33, std::int64_t{h.line_delay_ms}).bind(34, std::int64_t{h.character_delay_ms});
    s.bind(35, c.history_file);
    KORVANE_TRY_VOID(s.run());
    KORVANE_TRY_VOID(replace_host_jumps(d, h));
    return replace_login_rules(d, h);
  });
}

DbResult<void> write_tree_order(Db& db, const std::vector<Group>& groups,
                                const std::vector<Host>& hosts) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(for_each_bound(
        d, "UPDATE groups SET parent_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1", groups,
        [](Statement& s, const Group& g) {
          s.bind(1, g.id).bind(2, opt(g.parent_id)).bind(3, g.sort_order).bind(4, g.edited_ms);
        }));
    return for_each_bound(
        d, "UPDATE hosts SET group_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1", hosts,
        [](Statement& s, const Host& h) {
          s.bind(1, h.id).bind(2, opt(h.group_id)).bind(3, h.sort_order).bind(4, h.edited_ms);
        });
  });
}

DbResult<void> write_snippet_tree_order(Db& db, const std::vector<SnippetCategory>& categories,
                                        const std::vector<Snippet>& snippets) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(for_each_bound(
        d,
        "UPDATE snippet_categories SET parent_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1",
        categories, [](Statement& s, const SnippetCategory& c) {
          s.bind(1, c.id).bind(2, opt(c.parent_id)).bind(3, c.sort_order).bind(4, c.edited_ms);
        }));
    return for_each_bound(
        d, "UPDATE snippets SET category_id = ?2, sort_order = ?3, edited_ms = ?4 WHERE id = ?1",
        snippets, [](Statement& s, const Snippet& n) {
          s.bind(1, n.id).bind(2, opt(n.category_id)).bind(3, n.sort_order).bind(4, n.edited_ms);
        });
  });
}

DbResult<void> write_project_order(Db& db, const std::vector<TerminalGroup>& groups,
                                   const std::vector<SavedTerminal>& terminals) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    KORVANE_TRY_VOID(for_each_bound(d, "UPDATE terminal_groups SET sort_order = ?2 WHERE id = ?1",
                                    groups, [](Statement& s, const TerminalGroup& g) {
                                      s.bind(1, g.id).bind(2, g.sort_order);
                                    }));
    return for_each_bound(
        d, "UPDATE saved_terminals SET group_id = ?2, sort_order = ?3 WHERE id = ?1", terminals,
        [](Statement& s, const SavedTerminal& t) {
          s.bind(1, t.id).bind(2, opt(t.group_id)).bind(3, t.sort_order);
        });
  });
}

DbResult<void> write_bookmark_order(Db& db, Id host_id, Side side,
                                    const std::vector<Bookmark>& bookmarks) {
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

DbResult<void> write_hosts_edited(Db& db, const std::vector<std::pair<Id, std::int64_t>>& stamps) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    return for_each_bound(d, "UPDATE hosts SET edited_ms = ?2 WHERE id = ?1", stamps,
                          [](Statement& s, const std::pair<Id, std::int64_t>& p) {
                            s.bind(1, p.first).bind(2, p.second);
                          });
  });
}

DbResult<void> delete_credential_rows(Db& db, Id credential_id, bool no_password,
                                      std::int64_t edited_ms) {
  return run_write(db, [&](Db& d) -> DbResult<void> {
    {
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
