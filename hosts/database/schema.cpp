/*
 * Holds the SQL of the hosts database as text and hands it out whole, by statement or by column;
 * nothing here runs it. The `hosts` table is assembled from one column list, of which two older
 * shapes take a leading part, while the other tables are written out in two blocks around it. The
 * full schema is joined once, and single statements are cut from that same text, so an edit to a
 * table reaches both. Many rules on what a valid record is stand here as CHECKs, which the writers
 * have to satisfy.
 */
#include "hosts/database/schema.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace korvane::hosts {
namespace {

// The clauses tie columns together in two ways. `(protocol = 'serial') = (serial_baud IS NOT
// NULL)` works in both directions: a serial row must have a baud rate and any other row must not.
// `protocol = 'telnet' OR telnet_user_prompt IS NULL` works in one: a Telnet row may go without a
// prompt. SQLite lets a CHECK pass when it comes out NULL, so the range on proxy_port does not
// refuse a row without a proxy.
struct Column {
  // Repeated at the start of `definition`. Lookups and the cut-off of the older shapes compare
  // this field, so the two must agree.
  std::string_view name;
  // The whole clause, without a trailing comma. The columns after telnet_pass_prompt also fit
  // ALTER TABLE ADD COLUMN, where SQLite wants a default other than NULL for a NOT NULL column;
  // edited_ms, for one, has 0.
  std::string_view definition;
};

// The columns of `hosts` in their stored order.
constexpr std::array<Column, 41> kHostColumns = {{
    {"id", "id INTEGER PRIMARY KEY"},
    {"public_id", "public_id TEXT UNIQUE"},
    {"group_id", "group_id INTEGER REFERENCES groups(id) ON DELETE CASCADE"},
    {"sort_order", "sort_order INTEGER NOT NULL DEFAULT 0"},
    {"name", "name TEXT NOT NULL CHECK (name <> '')"},
    {"address", "address TEXT NOT NULL CHECK (address <> '')"},
    {"port", "port INTEGER NOT NULL CHECK (port BETWEEN 1 AND 65535)"},
    {"auth", "auth TEXT NOT NULL CHECK (auth IN ('password', 'no-password', 'credential'))"},
    {"username", "username TEXT"},
    {"credential_id", "credential_id INTEGER REFERENCES credentials(id)"},
    {"route",
     "route TEXT NOT NULL DEFAULT 'direct' CHECK (route IN ('direct', 'jump', 'proxy', "
     "'proxy-command'))"},
    {"proxy_kind", "proxy_kind TEXT CHECK (proxy_kind IN ('http', 'socks5'))"},
    {"proxy_host", "proxy_host TEXT"},
    {"proxy_port", "proxy_port INTEGER CHECK (proxy_port BETWEEN 1 AND 65535)"},
    {"proxy_username", "proxy_username TEXT"},
    {"notes", "notes TEXT NOT NULL DEFAULT ''"},
    {"os", "os TEXT"},
    {"last_connected_at", "last_connected_at INTEGER"},
    {"protocol", "protocol TEXT NOT NULL DEFAULT 'ssh' CHECK (protocol IN ('ssh', 'serial', 'telnet'))"},
    {"serial_baud",
     "serial_baud INTEGER CHECK (serial_baud > 0) CHECK ((protocol = 'serial') = (serial_baud "
     "IS NOT NULL))"},
    {"serial_data_bits",
     "serial_data_bits INTEGER CHECK (serial_data_bits BETWEEN 5 AND 8) CHECK ((protocol = "
     "'serial') = (serial_data_bits IS NOT NULL))"},
    {"serial_parity",
     "serial_parity TEXT CHECK (serial_parity IN ('none', 'odd', 'even')) CHECK ((protocol = "
     "'serial') = (serial_parity IS NOT NULL))"},
    {"serial_stop_bits",
     "serial_stop_bits INTEGER CHECK (serial_stop_bits IN (1, 2)) CHECK ((protocol = 'serial') "
     "= (serial_stop_bits IS NOT NULL))"},
    {"serial_flow",
     "serial_flow TEXT CHECK (serial_flow IN ('none', 'rts-cts', 'xon-xoff')) CHECK ((protocol "
     "= 'serial') = (serial_flow IS NOT NULL))"},
    {"telnet_user_prompt",
     "telnet_user_prompt TEXT CHECK (telnet_user_prompt <> '') CHECK (protocol = 'telnet' OR "
     "telnet_user_prompt IS NULL)"},
    {"telnet_pass_prompt",
     "telnet_pass_prompt TEXT CHECK (telnet_pass_prompt <> '') CHECK (protocol = 'telnet' OR "
     "telnet_pass_prompt IS NULL)"},
    {"sidebar_tool", "sidebar_tool TEXT"},
    {"edited_ms", "edited_ms INTEGER NOT NULL DEFAULT 0"},
    {"directory_follow", "directory_follow INTEGER CHECK (directory_follow IN (0, 1))"},
    {"credential_username",
     "credential_username TEXT CHECK (credential_username <> '') CHECK (auth = 'credential' OR "
     "credential_username IS NULL)"},
    {"one_time_code",
     "one_time_code INTEGER NOT NULL DEFAULT 0 CHECK (one_time_code IN (0, 1)) CHECK (protocol "
     "= 'ssh' OR one_time_code = 0)"},
    {"one_time_code_prompt",
     "one_time_code_prompt TEXT CHECK (one_time_code_prompt <> '') CHECK (one_time_code = 1 OR "
     "one_time_code_prompt IS NULL)"},
    {"login_commands", "login_commands TEXT NOT NULL DEFAULT ''"},
    {"proxy_command", "proxy_command TEXT CHECK (proxy_command <> '')"},
    {"sync_browsing", "sync_browsing INTEGER NOT NULL DEFAULT 0 CHECK (sync_browsing IN (0, 1))"},
    {"legacy_algorithms",
     "legacy_algorithms INTEGER NOT NULL DEFAULT 0 CHECK (legacy_algorithms IN (0, 1)) CHECK "
     "(protocol = 'ssh' OR legacy_algorithms = 0)"},
    {"backspace", "backspace TEXT NOT NULL DEFAULT 'delete' CHECK (backspace IN ('delete', 'control-h'))"},
    {"shell_only",
     "shell_only INTEGER NOT NULL DEFAULT 0 CHECK (shell_only IN (0, 1)) CHECK (protocol = "
     "'ssh' OR shell_only = 0)"},
    {"line_delay_ms", "line_delay_ms INTEGER NOT NULL DEFAULT 0 CHECK (line_delay_ms BETWEEN 0 AND 10000)"},
    {"character_delay_ms",
     "character_delay_ms INTEGER NOT NULL DEFAULT 0 CHECK (character_delay_ms BETWEEN 0 AND "
     "1000)"},
    {"history_file",
     "history_file TEXT CHECK (history_file <> '') CHECK (protocol = 'ssh' OR history_file IS "
     "NULL)"},
}};

// The order matters: the V16 shape takes the first five, and the sixth names proxy_command, which
// that shape lacks. The first two decide where a login comes from. With auth 'credential' a row
// has a credential_id and no username. With 'password', a credential_id of 100 makes the first one
// 0 = 1 and the row is refused, as it is when username is NULL.
constexpr std::string_view kHostConstraints[] = {
    "CHECK ((auth = 'credential') = (credential_id IS NOT NULL))",
    "CHECK ((auth = 'credential') = (username IS NULL))",
    "CHECK ((route = 'proxy') = (proxy_kind IS NOT NULL))",
    "CHECK (((proxy_kind IS NULL) = (proxy_host IS NULL)) AND ((proxy_kind IS NULL) = "
    "(proxy_port IS NULL)))",
    "CHECK (proxy_kind IS NOT NULL OR proxy_username IS NULL)",
    "CHECK ((route = 'proxy-command') = (proxy_command IS NOT NULL))",
};

// Takes the place of the list's `route` entry in the V16 shape, which has no column to hold a
// proxy command and so does not admit that route.
constexpr std::string_view kRouteBeforeProxyCommand =
    "route TEXT NOT NULL DEFAULT 'direct' CHECK (route IN ('direct', 'jump', 'proxy'))";

// Where foreign keys are enforced, deleting a group takes its subgroups and their hosts along,
// while a credential that a host still uses cannot be deleted, because that reference has no ON
// DELETE action. Sync ids are unique, so a second row that leaves its sync_id to the default is
// refused: writers must supply one.
const char* const kSchemaBeforeHosts = R"(CREATE TABLE groups (
  id INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (name <> ''),
  sort_order INTEGER NOT NULL DEFAULT 0,
  expanded INTEGER NOT NULL DEFAULT 1 CHECK (expanded IN (0, 1)),
  sync_id TEXT NOT NULL DEFAULT '',
  edited_ms INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE INDEX groups_parent_id ON groups(parent_id);
CREATE UNIQUE INDEX groups_sync_id ON groups(sync_id);
CREATE TABLE credentials (
  id INTEGER PRIMARY KEY,
  keychain_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (name <> ''),
  kind TEXT NOT NULL CHECK (kind IN ('password', 'key', 'agent')),
  username TEXT NOT NULL,
  key_path TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  edited_ms INTEGER NOT NULL DEFAULT 0,
  CHECK (kind = 'key' OR key_path IS NULL)
) STRICT;
)";

// A deleted jump host leaves its position in host_jumps with a NULL jump_id, so the other hops
// keep their places. The partial index on `front` lets many tabs have 0 but at most one have 1,
// and sync_state holds at most one row, since its key must be 1. A snippet has a group scope, a
// host scope or neither. A dynamic forward has no target; the other kinds need both host and port.
const char* const kSchemaAfterHosts = R"(CREATE TABLE host_jumps (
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
  edited_ms INTEGER NOT NULL DEFAULT 0,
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
  sync_id TEXT NOT NULL DEFAULT '',
  edited_ms INTEGER NOT NULL DEFAULT 0,
  CHECK ((kind = 'dynamic' AND target_host IS NULL AND target_port IS NULL) OR (kind <> 'dynamic' AND target_host IS NOT NULL AND target_port BETWEEN 1 AND 65535))
) STRICT;
CREATE INDEX forwards_host_id ON forwards(host_id);
CREATE UNIQUE INDEX forwards_sync_id ON forwards(sync_id);
CREATE TABLE snippet_categories (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL CHECK (name <> ''),
  sync_id TEXT NOT NULL DEFAULT '',
  edited_ms INTEGER NOT NULL DEFAULT 0,
  parent_id INTEGER REFERENCES snippet_categories(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE UNIQUE INDEX snippet_categories_sync_id ON snippet_categories(sync_id);
CREATE INDEX snippet_categories_parent_id ON snippet_categories(parent_id);
CREATE TABLE snippets (
  id INTEGER PRIMARY KEY,
  category_id INTEGER REFERENCES snippet_categories(id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (name <> ''),
  command TEXT NOT NULL CHECK (command <> ''),
  scope_group_id INTEGER REFERENCES groups(id) ON DELETE CASCADE,
  scope_host_id INTEGER REFERENCES hosts(id) ON DELETE CASCADE,
  run_on_click INTEGER NOT NULL DEFAULT 0 CHECK (run_on_click IN (0, 1)),
  sync_id TEXT NOT NULL DEFAULT '',
  edited_ms INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  CHECK (scope_group_id IS NULL OR scope_host_id IS NULL)
) STRICT;
CREATE INDEX snippets_category_id ON snippets(category_id);
CREATE INDEX snippets_scope_group_id ON snippets(scope_group_id);
CREATE INDEX snippets_scope_host_id ON snippets(scope_host_id);
CREATE UNIQUE INDEX snippets_sync_id ON snippets(sync_id);
CREATE TABLE terminal_groups (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL CHECK (name <> ''),
  sort_order INTEGER NOT NULL DEFAULT 0,
  expanded INTEGER NOT NULL DEFAULT 1 CHECK (expanded IN (0, 1))
) STRICT;
CREATE TABLE saved_terminals (
  id INTEGER PRIMARY KEY,
  group_id INTEGER REFERENCES terminal_groups(id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (name <> ''),
  renamed INTEGER NOT NULL DEFAULT 0 CHECK (renamed IN (0, 1)),
  directory TEXT CHECK (directory <> ''),
  sort_order INTEGER NOT NULL DEFAULT 0,
  title TEXT CHECK (title <> '')
) STRICT;
CREATE INDEX saved_terminals_group_id ON saved_terminals(group_id);
CREATE TABLE saved_terminal_tabs (
  position INTEGER PRIMARY KEY CHECK (position >= 0),
  terminal_id INTEGER NOT NULL UNIQUE REFERENCES saved_terminals(id) ON DELETE CASCADE,
  front INTEGER NOT NULL DEFAULT 0 CHECK (front IN (0, 1))
) STRICT;
CREATE UNIQUE INDEX saved_terminal_tabs_front ON saved_terminal_tabs(front) WHERE front = 1;
CREATE TABLE secret_edits (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  edited_ms INTEGER NOT NULL,
  PRIMARY KEY (kind, id)
) STRICT, WITHOUT ROWID;
CREATE TABLE sync_state (
  one INTEGER PRIMARY KEY CHECK (one = 1),
  state BLOB NOT NULL
) STRICT;
CREATE TABLE sync_pending (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  PRIMARY KEY (kind, id)
) STRICT, WITHOUT ROWID;
CREATE TABLE ai_providers (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL CHECK (name <> ''),
  protocol TEXT NOT NULL CHECK (protocol IN ('anthropic', 'openai', 'openai_responses')),
  base_url TEXT NOT NULL CHECK (base_url <> ''),
  models TEXT NOT NULL CHECK (json_array_length(models) > 0),
  sort_order INTEGER NOT NULL DEFAULT 0,
  edited_ms INTEGER NOT NULL DEFAULT 0,
  context_window INTEGER CHECK (context_window > 0)
) STRICT;
CREATE TABLE legacy_servers (
  address TEXT NOT NULL CHECK (address <> ''),
  port INTEGER NOT NULL CHECK (port BETWEEN 1 AND 65535),
  PRIMARY KEY (address, port)
) STRICT, WITHOUT ROWID;
CREATE TABLE login_rules (
  host_id INTEGER NOT NULL REFERENCES hosts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL CHECK (position >= 0),
  rule_id TEXT NOT NULL CHECK (rule_id <> ''),
  expect TEXT NOT NULL,
  send TEXT NOT NULL,
  hidden INTEGER NOT NULL CHECK (hidden IN (0, 1)) CHECK (hidden = 0 OR send = ''),
  PRIMARY KEY (host_id, position),
  UNIQUE (host_id, rule_id)
) STRICT, WITHOUT ROWID;
)";

}  // namespace

// Returns the clause in its newest form, also for `route`, which the V16 shape spells differently.
// An unknown name throws rather than giving text that would make broken SQL.
std::string hosts_column_sql(const std::string& name) {
  for (const auto& c : kHostColumns)
    if (c.name == name) return std::string(c.definition);
  throw std::logic_error("no hosts column " + name);  // a programming error in a step table
}

// Appends columns up to the last one of the shape, then the constraints that fit them: 26 columns
// and five constraints for V16, 34 and six for V26, 41 and six for the final shape.
std::string hosts_table_sql(HostsShape shape) {
  // Since a shape is cut off at a named column, new columns belong at the end of the list; one put
  // in the middle would change the older shapes too. A new last column must also replace
  // history_file here, or the final table would stop before it.
  std::string_view last = shape == HostsShape::V16   ? "telnet_pass_prompt"
                          : shape == HostsShape::V26 ? "proxy_command"
                                                     : "history_file";
  std::string sql = "CREATE TABLE hosts (\n";
  for (const auto& c : kHostColumns) {
    bool old_route = shape == HostsShape::V16 && c.name == "route";
    sql += "  ";
    sql += old_route ? kRouteBeforeProxyCommand : c.definition;
    // The last column gets its comma too, because constraints follow in each shape.
    sql += ",\n";
    // Tested after the append, so that the named column is still part of the table.
    if (c.name == last) break;
  }
  // SQLite rejects a CHECK on a column that the table does not have, so V16 must stop before the
  // one on proxy_command.
  size_t constraints = shape == HostsShape::V16 ? 5 : 6;
  for (size_t i = 0; i < constraints; ++i) {
    sql += "  ";
    sql += kHostConstraints[i];
    // No comma after the last constraint: for V16 that is i = 4, as 4 + 1 < 5 is false.
    sql += i + 1 < constraints ? ",\n" : "\n";
  }
  sql += ") STRICT;\n";
  return sql;
}

// Kept apart from the table's text because SQLite drops a table's indexes with the table: code
// that rebuilds `hosts` has to run these afterwards. They also spare a scan of `hosts` when a
// group or credential is deleted and its references are looked up.
const std::string& hosts_indexes_sql() {
  static const std::string sql =
      "CREATE INDEX hosts_group_id ON hosts(group_id);\n"
      "CREATE INDEX hosts_credential_id ON hosts(credential_id);\n";
  return sql;
}

const std::string& schema_sql() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. Each piece ends in a semicolon and a newline, so they join without a separator.
  static const std::string sql =
      std::string(kSchemaBeforeHosts) + hosts_table_sql(HostsShape::Final) + hosts_indexes_sql() + kSchemaAfterHosts;
  return sql;
}

}  // namespace korvane::hosts

namespace korvane::hosts {

// Finds a CREATE statement by the name of its table or index. The search is on plain text, so
// statements in the blocks above must keep this exact spelling and spacing to be found.
std::string schema_statement(const std::string& name) {
  const std::string& all = schema_sql();
  // The " (" or " ON" after the name keeps it from matching a longer one: `hosts` finds the table,
  // not the index hosts_group_id.
  for (std::string prefix :
       {"CREATE TABLE " + name + " (", "CREATE INDEX " + name + " ON", "CREATE UNIQUE INDEX " + name + " ON"}) {
    size_t at = all.find(prefix);
    if (at == std::string::npos) continue;
    // The first semicolon before a newline ends the statement, so that pair must not occur inside
    // one, or the result is cut short.
    size_t end = all.find(";\n", at);
    // The 2 takes in the semicolon and the newline: with `at` 100 and `end` 250, 152 characters
    // are returned.
    return all.substr(at, end - at + 2);
  }
  throw std::logic_error("no schema statement " + name);
}

}  // namespace korvane::hosts
