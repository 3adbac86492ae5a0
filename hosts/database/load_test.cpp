/*
 * Checks the load against real database files filled with raw SQL, including rows that the schema
 * itself would turn away. The fixture opens a file in a temporary directory, runs the SQL with the
 * checks switched off and hands the connection to load_hosts_data. The tests then look at the
 * resulting data: how child rows join their hosts, which odd values fall back, drop their row or
 * fail the load, and how credential links and next ids come out.
 */
#include "hosts/database/load.h"

#include <gtest/gtest.h>

#include "hosts/database/open.h"
#include "hosts/database/testing/old_versions.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::exec_or_fail;

class LoadTest : public ::testing::Test {
 protected:
  // A current file filled by `sql` with the schema's checks and foreign keys off, so
  // rows that only older or foreign builds could have written get in.
  HostsDatabase database_with(const std::string& sql) {
    // The path is the same on every call, so a test that calls this twice must remove the file in
    // between.
    auto db = open_hosts_database((dir_.path() / "korvane.db").string());
    EXPECT_TRUE(db);
    // SQLite ignores a change of foreign_keys inside a transaction, so this runs as a step of its
    // own before the rows go in.
    exec_or_fail(*db, "PRAGMA foreign_keys = 0; PRAGMA ignore_check_constraints = 1;");
    exec_or_fail(*db, sql);
    exec_or_fail(*db, "PRAGMA ignore_check_constraints = 0; PRAGMA foreign_keys = 1;");
    return std::move(*db);
  }
  // Reports a failed load with its message and carries on with empty data, so the result is never
  // read through an error.
  HostData load(const std::string& sql) {
    auto data = load_hosts_data(database_with(sql));
    EXPECT_TRUE(data) << (data ? "" : data.error().message);
    return data ? std::move(*data) : HostData{};
  }
  korvane::testsupport::TempDir dir_{"korvane-hosts-load"};
};

// Builds an INSERT for an SSH-style host on port 22 with password login. Further columns and their
// values are pasted in as SQL, so text values bring their own quotes: "route" with "'jump'" adds
// one column. Both strings must list the same number of items.
std::string host_row(int id, const std::string& columns, const std::string& values) {
  return "INSERT INTO hosts (id, public_id, name, address, port, auth, username" +
         (columns.empty() ? "" : ", " + columns) + ") VALUES (" + std::to_string(id) + ", 'p" + std::to_string(id) +
         "', 'h" + std::to_string(id) + "', 'a.example', 22, 'password', 'u'" + (values.empty() ? "" : ", " + values) +
         ");\n";
}

TEST_F(LoadTest, EmptyFileGivesEmptyDataAndFirstIds) {
  HostData d = load("");
  EXPECT_TRUE(d.db);
  EXPECT_TRUE(d.hosts.empty() && d.groups.empty() && d.credentials.empty() && d.recent.empty());
  EXPECT_TRUE(d.bookmarks.empty() && d.pending.empty() && d.legacy_servers.empty());
  EXPECT_FALSE(d.sync_state);
  EXPECT_EQ(d.next, NextIds{});
}

TEST_F(LoadTest, RecentHostsChainsAndRulesFollowTheirHosts) {
  std::string sql;
  // Hosts 11 and 12 share the time 11, so the larger id comes first. With twelve connected hosts,
  // 1 and 2 fall off the list of ten, and host 13, never connected, does not appear.
  for (int i = 1; i <= 12; ++i) sql += host_row(i, "last_connected_at", std::to_string(i == 12 ? 11 : i));
  sql += host_row(13, "", "");
  sql += host_row(20, "route", "'jump'") + host_row(21, "route", "'direct'");
  sql += host_row(22, "protocol", "'telnet'") + host_row(23, "protocol", "'serial'");
  // The rows hold gaps in the positions, a jump without a host, rules stored out of order, and
  // rows whose host is missing or of the wrong kind. Only hosts 20 and 22 should gain anything
  // from them.
  sql +=
      "INSERT INTO host_jumps VALUES (20, 0, 1), (20, 5, NULL), (20, 9, 3), (21, 0, 1), (99, 0, 1);"
      "INSERT INTO login_rules VALUES (22, 1, 'b', 'Password:', '', 1), (22, 0, 'a', 'login:', 'me', 0),"
      " (23, 0, 'x', 'e', 's', 0), (1, 0, 'y', 'e', 's', 0);";
  HostData d = load(sql);
  EXPECT_EQ(d.recent, (std::vector<Id>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(std::get<RouteJump>(d.find_host(20)->route).chain, (std::vector<std::optional<Id>>{1, std::nullopt, 3}));
  EXPECT_TRUE(std::holds_alternative<RouteDirect>(d.find_host(21)->route));
  EXPECT_EQ(d.find_host(22)->login_rules,
            (std::vector<LoginRule>{{"a", "login:", "me", false}, {"b", "Password:", "", true}}));
  EXPECT_TRUE(d.find_host(23)->login_rules.empty());
  EXPECT_TRUE(d.find_host(1)->login_rules.empty());
  EXPECT_EQ(d.next.hosts, 24);
}

TEST_F(LoadTest, UnknownCodesFallBackOrSkipTheirRow) {
  // One file holds all the odd rows, so the test also shows that none of them keeps the others
  // from loading.
  std::string sql =
      host_row(1, "route, proxy_kind, proxy_host, proxy_port", "'proxy', 'socks4', 'p', 1080") +
      host_row(2, "route", "'proxy-command'") + host_row(3, "protocol", "'serial'") +
      host_row(4, "protocol, serial_baud, serial_data_bits, serial_parity, serial_stop_bits, serial_flow",
               "'serial', 9600, 9, 'even', 2, 'xon-xoff'") +
      host_row(5, "protocol", "'Telnet'") +
      "INSERT INTO hosts (id, name, address, port, auth, username, credential_username) VALUES (6, 'h', 'a', 22, 'credential', NULL, 'alice');" +
      host_row(7, "one_time_code, one_time_code_prompt", "0, 'Code:'") + host_row(8, "one_time_code", "1") +
      host_row(9, "directory_follow, history_file, os, backspace", "2, 'rel/path', 'Debian', 'control-h'") +
      host_row(10, "route, proxy_kind, proxy_host, proxy_port, proxy_username, history_file, os",
               "'proxy', 'http', 'p', 8080, '', '~/.zsh_history', 'alpine'") +
      "INSERT INTO credentials (id, keychain_id, name, kind, username) VALUES (1, 'k1', 'c', 'Key', 'x'), (2, 'k2', 'ok', 'agent', 'y');"
      "INSERT INTO forwards (id, host_id, kind, bind_host, bind_port, target_host, target_port, sync_id) VALUES"
      " (1, 1, 'local', '127.0.0.1', 80, 'x', NULL, 's1'), (2, 1, 'reverse', '127.0.0.1', 81, 'x', 1, 's2'), (3, 1, 'dynamic', '::1', 82, 't', 3, 's3');"
      "INSERT INTO snippets (id, name, command, scope_group_id, scope_host_id, sync_id) VALUES (1, 'n', 'c', 4, 5, 'q1');"
      "INSERT INTO bookmarks VALUES (1, 'remote', '/b', 1, 7), (1, 'remote', '/a', 1, 8), (1, 'remote', '/z', 0, 9), (1, 'both', '/x', 0, 0);"
      "INSERT INTO ai_providers (id, public_id, name, protocol, base_url, models) VALUES"
      " (1, 'a1', 'n', 'openai', 'u', ' [\"m1\", \"m2\"] '), (2, 'a2', 'n', 'openai', 'u', '[1]'), (3, 'a3', 'n', 'openai', 'u', '[]'),"
      " (4, 'a4', 'n', 'gemini', 'u', '[\"m\"]'), (5, 'a5', 'n', 'anthropic', 'u', '[\"m\"] x');"
      "INSERT INTO sync_pending VALUES ('Host', '1'), ('widget', 'w'), ('host', 'b'), ('host', 'a'), ('secret.totp', 'z');"
      "INSERT INTO sync_state VALUES (1, x'0102');"
      "INSERT INTO secret_edits VALUES ('secret.password', 'h1', 5);"
      "INSERT INTO legacy_servers VALUES ('old.example', 22);";
  HostData d = load(sql);
  // A proxy kind that is not known, or a proxy-command route without its command, leaves a direct
  // route.
  EXPECT_TRUE(std::holds_alternative<RouteDirect>(d.find_host(1)->route));
  EXPECT_TRUE(std::holds_alternative<RouteDirect>(d.find_host(2)->route));
  EXPECT_EQ(std::get<SerialSettings>(d.find_host(3)->protocol), SerialSettings{});
  // Just the 9 data bits are replaced, by 8; the other serial settings stay as stored.
  EXPECT_EQ(std::get<SerialSettings>(d.find_host(4)->protocol),
            (SerialSettings{9600, 8, Parity::Even, 2, FlowControl::Software}));
  // Codes are matched by exact case, so 'Telnet' is unknown and the host falls back to SSH.
  EXPECT_TRUE(d.find_host(5)->is_ssh());
  // With credential login but no credential id, the name comes from credential_username.
  EXPECT_EQ(d.find_host(6)->username, "alice");
  EXPECT_FALSE(d.find_host(6)->credential_id);
  EXPECT_FALSE(d.find_host(6)->no_password);
  // A prompt stored while the one-time code is off is dropped.
  EXPECT_EQ(d.find_host(7)->one_time_code, OneTimeCode{});
  EXPECT_EQ(d.find_host(8)->one_time_code, (OneTimeCode{true, std::nullopt}));
  const Host* h9 = d.find_host(9);
  EXPECT_EQ(h9->directory_follow, std::optional<bool>(true));
  // A relative history path is dropped, while host 10 keeps its path starting with ~/.
  EXPECT_FALSE(h9->history_file);
  EXPECT_FALSE(h9->os);
  EXPECT_EQ(h9->backspace, BackspaceMode::ControlH);
  const Host* h10 = d.find_host(10);
  EXPECT_EQ(std::get<RouteProxy>(h10->route), (RouteProxy{ProxyKind::Http, "p", 8080, std::nullopt}));
  EXPECT_EQ(h10->history_file, std::optional<std::string>("~/.zsh_history"));
  EXPECT_EQ(h10->os, OsKind::Alpine);

  // The kind 'Key' is unknown, so credential 1 is skipped as a whole row.
  ASSERT_EQ(d.credentials.size(), 1u);
  EXPECT_EQ(d.credentials[0].id, 2);
  EXPECT_EQ(d.next.credentials, 3);
  ASSERT_EQ(d.forwards.size(), 2u);
  // Forward 1 has a target host but no port, which leaves it without a target; forward 2 is gone
  // because of its kind.
  EXPECT_FALSE(d.forwards[0].target);
  EXPECT_EQ(d.forwards[1].target, (ForwardTarget{"t", 3}));
  // When both scopes are stored, the group wins.
  EXPECT_EQ(d.snippets.at(0).scope, SnippetScope(ScopeGroup{4}));
  // /z has sort order 0; /a and /b tie at 1 and follow by path.
  EXPECT_EQ((d.bookmarks[{1, Side::Remote}]), (std::vector<std::string>{"/z", "/a", "/b"}));
  EXPECT_EQ((d.bookmark_orders[{1, Side::Remote, "/a"}]), (BookmarkOrder{1, 8}));
  // The row with side 'both' is skipped, which leaves three.
  EXPECT_EQ(d.bookmark_orders.size(), 3u);
  std::vector<Id> providers;
  for (const auto& p : d.ai_providers) providers.push_back(p.id);
  // Surrounding spaces and an empty array are accepted as models. A number in the array, text
  // after it or an unknown protocol drops the provider.
  EXPECT_EQ(providers, (std::vector<Id>{1, 3}));
  EXPECT_EQ(d.ai_providers[0].models, (std::vector<std::string>{"m1", "m2"}));
  std::vector<std::string> marks;
  for (const auto& m : d.pending) marks.push_back(m.kind.name + ":" + m.id);
  // 'Host' is refused for its capital letter, yet the unknown kind 'widget' is kept.
  EXPECT_EQ(marks, (std::vector<std::string>{"host:a", "host:b", "secret.totp:z", "widget:w"}));
  EXPECT_EQ(d.sync_state, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ((d.secret_edits[{"secret.password", "h1"}]), 5);
  EXPECT_TRUE(d.legacy_servers.contains(LegacyServer{"old.example", 22}));
}

TEST_F(LoadTest, CredentialLinksAreSettled) {
  std::string sql =
      "INSERT INTO credentials (id, keychain_id, name, kind, username) VALUES (1, 'k', 'c', 'password', 'deploy');"
      "INSERT INTO hosts (id, name, address, port, auth, username, credential_id, credential_username) VALUES"
      " (1, 'a', 'a', 22, 'credential', NULL, 1, NULL),"
      " (2, 'b', 'b', 22, 'credential', NULL, 1, '  deploy  '),"
      " (3, 'c', 'c', 22, 'credential', NULL, 1, '  other  '),"
      " (4, 'd', 'd', 22, 'credential', NULL, 9, NULL),"
      " (5, 'e', 'e', 22, 'credential', NULL, 9, 'mine'),"
      " (6, 'f', 'f', 22, 'no-password', '  spaced ', NULL, NULL);"
      "INSERT INTO hosts (id, name, address, port, auth, username, credential_id, protocol, serial_baud, serial_data_bits, serial_parity, serial_stop_bits, serial_flow) VALUES"
      " (7, 'g', '/dev/ttyS0', 1, 'credential', NULL, 1, 'serial', 9600, 8, 'none', 1, 'none');";
  HostData d = load(sql);
  struct Expect {
    Id id;
    std::optional<Id> credential;
    std::string username;
    bool follows;
  };
  // Credential 1 has the username deploy. Host 2 stores the same name with spaces around it, so it
  // is trimmed and counts as following; host 3 keeps its own name, trimmed. Credential 9 does not
  // exist, so hosts 4 and 5 lose the link, and host 4, with no name at all, becomes root. Host 6
  // has no link and keeps its spaces.
  for (const Expect& e : {Expect{1, 1, "deploy", true}, Expect{2, 1, "deploy", true}, Expect{3, 1, "other", false},
                          Expect{4, std::nullopt, "root", false}, Expect{5, std::nullopt, "mine", false},
                          Expect{6, std::nullopt, "  spaced ", false}, Expect{7, std::nullopt, "", false}}) {
    SCOPED_TRACE(e.id);
    const Host* h = d.find_host(e.id);
    EXPECT_EQ(h->credential_id, e.credential);
    EXPECT_EQ(h->username, e.username);
    EXPECT_EQ(h->username_follows_credential, e.follows);
  }
  EXPECT_TRUE(d.find_host(6)->no_password);
}

TEST_F(LoadTest, ValuesOutsideTheirFieldFailTheWholeLoad) {
  // The first "22" in the statement is the port, which becomes 70000, above the 65535 limit.
  // Unlike an unknown code, a number that does not fit its field ends the load.
  for (const std::string& bad :
       {host_row(1, "", "").replace(host_row(1, "", "").find("22"), 2, "70000"), host_row(1, "line_delay_ms", "-1"),
        host_row(1, "", "") + "INSERT INTO legacy_servers VALUES ('x', 99999);"}) {
    SCOPED_TRACE(bad);
    auto data = load_hosts_data(database_with(bad));
    EXPECT_FALSE(data);
    // The next pass inserts host 1 again, so it needs a new file. The -wal and -shm files that
    // SQLite may keep beside it go too.
    std::filesystem::remove_all(dir_.path() / "korvane.db");
    std::filesystem::remove_all(dir_.path() / "korvane.db-wal");
    std::filesystem::remove_all(dir_.path() / "korvane.db-shm");
  }
}

TEST_F(LoadTest, NextIdsAreOneAboveTheLargest) {
  HostData d = load(host_row(3, "", "") + host_row(7, "", "") + host_row(42, "", "") +
                    "INSERT INTO groups (id, name, sync_id) VALUES (5, 'g', 'x');");
  EXPECT_EQ(d.next.hosts, 43);
  EXPECT_EQ(d.next.groups, 6);
  EXPECT_EQ(d.next.forwards, 1);
}

}  // namespace
}  // namespace korvane::hosts
