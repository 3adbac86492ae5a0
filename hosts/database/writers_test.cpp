/*
 * Exercises the row writers against a database file in the fixture's temporary directory. Records
 * are written through the public functions and read back with plain SQL, so a mapping error cannot
 * hide behind a loader that makes the same mistake. Tests that call load_hosts_data() move the
 * connection out of the fixture; after that the loaded data holds it and db() must not be used.
 * Failure paths are covered too: refused input, nested savepoints, and commits that break on a
 * deferred foreign key.
 */
#include "hosts/database/writers.h"

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"
#include "hosts/database/host_writers.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/database/testing/old_versions.h"
#include "hosts/database/write_scope.h"
#include "hosts/model/host_rules.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::exec_or_fail;
using testing::query_int;
using testing::query_texts;

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_hosts_database(path());
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so db() is not reached
    // with an empty db_.
    ASSERT_TRUE(opened);
    db_.emplace(std::move(*opened));
  }
  std::string path() const { return (dir_.path() / "korvane.db").string(); }
  Db& db() { return *db_; }
  // Builds a password host from valid input; tests then change the fields they study. public_id is
  // derived from the id, pub4 for 4, so that hosts do not collide on that unique column.
  static Host ssh_host(Id id, std::string name = "h") {
    HostInput in;
    in.name = std::move(name);
    in.address = "host.example";
    in.username = "root";
    Host h = new_host_record(std::move(in), id);
    h.public_id = "pub" + std::to_string(id);
    return h;
  }
  korvane::testsupport::TempDir dir_{"korvane-hosts-writers"};
  // Declared after dir_, so it is destroyed first and the connection goes before the directory
  // object.
  std::optional<Db> db_;
};

// Joins the stored columns into one line. In SQL a NULL operand makes the whole || result NULL, so
// nullable columns are wrapped in COALESCE. The five serial columns share one and print as a
// single word such as 96007even2rts-cts: 9600 baud, 7 data bits, even parity, 2 stop bits,
// rts-cts.
std::string host_columns(Db& db, Id id) {
  return query_texts(
             db,
             "SELECT auth || '|' || COALESCE(username, 'NULL') || '|' || COALESCE(credential_username, 'NULL') || '|' || "
             "route || '|' || COALESCE(proxy_kind, 'NULL') || '|' || COALESCE(proxy_username, 'NULL') || '|' || "
             "COALESCE(proxy_command, 'NULL') || '|' || protocol || '|' || COALESCE(serial_baud || serial_data_bits || serial_parity || serial_stop_bits || serial_flow, 'NULL') || '|' || "
             "COALESCE(telnet_user_prompt, 'NULL') || '|' || COALESCE(telnet_pass_prompt, 'NULL') || '|' || one_time_code || '|' || "
             "COALESCE(one_time_code_prompt, 'NULL') || '|' || login_commands || '|' || legacy_algorithms || shell_only || '|' || "
             "backspace || '|' || COALESCE(history_file, 'NULL') FROM hosts WHERE id = " +
                 std::to_string(id))
      .at(0);
}

TEST_F(WritersTest, HostRecordsMapToTheirColumnsAndLoadBack) {
  // Hosts 2 and 3 refer to credential 1, so it has to be stored before them.
  ASSERT_TRUE(insert_credential_row(db(), Credential{1, "kc", "cred", CredentialKind::Password, "deploy", {}, 0, 0}));
  struct Case {
    std::string name;
    Host host;
    std::string columns;
  };
  std::vector<Case> cases;
  {
    Host h = ssh_host(1);
    h.one_time_code = {true, "Code:"};
    h.login_commands = "cd /srv";
    h.legacy_algorithms = true;
    h.history_file = "~/.bash_history";
    // The empty proxy username is stored as an empty string, seen as the gap after socks5, and is
    // loaded as no username at the end of the test.
    h.route = RouteProxy{ProxyKind::Socks5, "127.0.0.1", 1080, std::string()};
    cases.push_back(
        {"ssh with proxy", h,
         "password|root|NULL|proxy|socks5||NULL|ssh|NULL|NULL|NULL|1|Code:|cd /srv|10|delete|~/.bash_history"});
  }
  {
    Host h = ssh_host(2);
    h.credential_id = 1;
    h.username = "deploy";
    // A username that follows the credential is not copied into the host row: both username
    // columns are NULL. The empty code prompt and the relative history path also become NULL.
    h.username_follows_credential = true;
    h.one_time_code = {true, std::string()};
    h.history_file = "relative";
    h.route = RouteProxyCommand{"nc %h %p"};
    cases.push_back(
        {"credential that follows", h,
         "credential|NULL|NULL|proxy-command|NULL|NULL|nc %h %p|ssh|NULL|NULL|NULL|1|NULL||00|delete|NULL"});
  }
  {
    Host h = ssh_host(3);
    h.credential_id = 1;
    h.username = "other";
    cases.push_back({"credential with own user", h,
                     "credential|NULL|other|direct|NULL|NULL|NULL|ssh|NULL|NULL|NULL|0|NULL||00|delete|NULL"});
  }
  {
    Host h = ssh_host(4);
    h.protocol = ProtocolTelnet{"", "Pass:"};
    // Several settings are dropped for a telnet host: the commands, the one-time code, shell_only
    // and the history path come back empty, 0 or NULL. The empty user prompt becomes NULL, while
    // Pass: is kept.
    h.login_commands = "ignored";
    h.one_time_code = {true, "x"};
    h.shell_only = true;
    h.history_file = "~/.h";
    h.no_password = true;
    h.backspace = BackspaceMode::ControlH;
    h.login_rules = {{"r1", "login:", "me", false}, {"r2", "Password:", "secret", true}};
    cases.push_back(
        {"telnet", h, "no-password|root|NULL|direct|NULL|NULL|NULL|telnet|NULL|NULL|Pass:|0|NULL||00|control-h|NULL"});
  }
  {
    Host h = ssh_host(5);
    h.address = "/dev/ttyUSB0";
    h.protocol = SerialSettings{9600, 7, Parity::Even, 2, FlowControl::Hardware};
    // A serial host's rules are not stored, which is why the login_rules query below finds r1 and
    // r2 alone.
    h.login_rules = {{"r", "e", "s", false}};
    cases.push_back(
        {"serial", h,
         "password|root|NULL|direct|NULL|NULL|NULL|serial|96007even2rts-cts|NULL|NULL|0|NULL||00|delete|NULL"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = insert_host_row(db(), c.host);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(host_columns(db(), c.host.id), c.columns);
  }
  // The hidden rule keeps its row but not the text to send: r2=1 is the id, an empty send and
  // hidden = 1.
  EXPECT_EQ(query_texts(db(), "SELECT rule_id || '=' || send || hidden FROM login_rules ORDER BY host_id, position"),
            (std::vector<std::string>{"r1=me0", "r2=1"}));
  auto loaded = load_hosts_data(std::move(*db_));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->find_host(3)->username, "other");
  EXPECT_FALSE(loaded->find_host(3)->username_follows_credential);
  EXPECT_TRUE(loaded->find_host(2)->username_follows_credential);
  EXPECT_EQ(loaded->find_host(4)->login_rules.at(1), (LoginRule{"r2", "Password:", "", true}));
  EXPECT_EQ(std::get<RouteProxy>(loaded->find_host(1)->route).username, std::nullopt);
}

TEST_F(WritersTest, AKeptStatementServesOneHolderAtATimeAndOutlivesItsConnection) {
  exec_or_fail(db(), "CREATE TABLE kept (v INTEGER)");
  const std::string insert = "INSERT INTO kept (v) VALUES (?1)";
  {
    auto outer = db().prepare_cached(insert);
    ASSERT_TRUE(outer);
    outer->bind(1, std::int64_t{1});
    // Held by the outer caller: the inner one gets its own, and the outer binding stands.
    auto inner = db().prepare_cached(insert);
    ASSERT_TRUE(inner);
    // The inner statement runs first, which is why 2 precedes 1 in the expected rows.
    ASSERT_TRUE(inner->bind(1, std::int64_t{2}).run());
    ASSERT_TRUE(outer->run());
  }
  // The block above has ended, so the kept statement is free to be handed out again.
  for (std::int64_t v : {3, 4}) {
    auto again = db().prepare_cached(insert);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->bind(1, v).run());
  }
  {
    // Given back unbound: a statement run without binding stores no earlier value.
    auto unbound = db().prepare_cached(insert);
    ASSERT_TRUE(unbound && unbound->run());
  }
  EXPECT_EQ(query_texts(db(), "SELECT COALESCE(v, 'null') FROM kept ORDER BY rowid"),
            (std::vector<std::string>{"2", "1", "3", "4", "null"}));

  // Still held when the connection closes: finalized by its holder, not twice.
  {
    auto held = db().prepare_cached(insert);
    ASSERT_TRUE(held);
    // The connection goes while held is still alive; held is destroyed at the closing brace, after
    // it.
    db_.reset();
  }
  auto reopened = open_hosts_database(path());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(query_int(*reopened, "SELECT COUNT(*) FROM kept"), 5);
}

TEST_F(WritersTest, JumpChainsAreRewrittenWhole) {
  for (Id id : {1, 2, 3}) ASSERT_TRUE(insert_host_row(db(), ssh_host(id)));
  Host h = ssh_host(4);
  // An entry without a host still takes a position, so the chain reads 0:1, 1:NULL, 2:3 and not
  // 0:1, 1:3.
  h.route = RouteJump{{1, std::nullopt, 3}};
  ASSERT_TRUE(insert_host_row(db(), h));
  EXPECT_EQ(query_texts(db(), "SELECT position || ':' || COALESCE(jump_id, 'NULL') FROM host_jumps ORDER BY position"),
            (std::vector<std::string>{"0:1", "1:NULL", "2:3"}));
  h.route = RouteDirect{};
  ASSERT_TRUE(update_host_row(db(), h));
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM host_jumps"), 0);
  // A chain entry naming a missing host fails the foreign key and undoes the whole save.
  h.route = RouteJump{{1, 77}};
  // Changed together with the route so that a partly saved row would show: hdirect below is the
  // old name h plus the old route.
  h.name = "renamed";
  EXPECT_FALSE(update_host_row(db(), h));
  EXPECT_EQ(query_texts(db(), "SELECT name || route FROM hosts WHERE id = 4").at(0), "hdirect");
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM host_jumps"), 0);
}

TEST_F(WritersTest, AddressesThatAreNotHostNamesAreRefused) {
  for (const std::string& address : {std::string("evil.example ssh-rsa AAAA"), std::string("a\nb"),
                                     std::string("-oProxyCommand=x"), std::string("[::1"), std::string("")}) {
    SCOPED_TRACE(address);
    Host h = ssh_host(1);
    h.address = address;
    EXPECT_FALSE(insert_host_row(db(), h));
  }
  Host proxy = ssh_host(2);
  proxy.route = RouteProxy{ProxyKind::Http, "proxy.example\r\nX-Evil: 1", 3128, std::nullopt};
  EXPECT_FALSE(insert_host_row(db(), proxy));
  for (const std::string& address :
       {std::string("fe80::1%eth0"), std::string("[::1]"), std::string("10.0.0.5"), std::string("my_host.lan")}) {
    SCOPED_TRACE(address);
    Host h = ssh_host(3);
    h.address = address;
    EXPECT_TRUE(insert_host_row(db(), h));
    // Host 3 is removed so that the next address can reuse its id, and so that the count at the
    // end comes to 0.
    ASSERT_TRUE(delete_host_row(db(), 3));
  }
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM hosts"), 0);
}

TEST_F(WritersTest, WriteScopesNestAsSavepointsAndRollBackOnlyTheirOwn) {
  ASSERT_TRUE(insert_host_row(db(), ssh_host(1)));
  ASSERT_TRUE(db().exec("BEGIN"));
  ASSERT_TRUE(insert_group_row(db(), Group{1, "g", {}, 0, true, "s1", 0}));
  Host bad = ssh_host(2);
  bad.route = RouteJump{{1, 99}};  // the second statement of the scope fails
  EXPECT_FALSE(insert_host_row(db(), bad));
  // Still inside the outer transaction: the failed insert did not end it.
  EXPECT_FALSE(db().autocommit());
  ASSERT_TRUE(finish_write_transaction(db()));
  // The group written before the failure survives, and host 2 is gone although its own row went in
  // before the jump that failed.
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM groups"), 1);
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM hosts"), 1);

  // Outside a transaction a failing commit (deferred foreign keys) leaves the file as it was.
  auto r = run_write(db(), [](Db& d) -> DbResult<void> {
    // The setting lasts until the transaction ends, so it is made inside the step. The insert then
    // succeeds, and the missing host 555 is noticed at COMMIT.
    if (auto e = d.exec("PRAGMA defer_foreign_keys = 1"); !e) return e;
    return d.exec("INSERT INTO host_jumps VALUES (1, 0, 555)");
  });
  EXPECT_FALSE(r);
  // A COMMIT refused for a foreign key leaves the transaction open in SQLite; the ROLLBACK in
  // run_write() is what brings back autocommit.
  EXPECT_TRUE(db().autocommit());
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM host_jumps"), 0);
}

TEST_F(WritersTest, SingleRowWritersKeepOneRowAndIgnoreMissingIds) {
  ASSERT_TRUE(insert_host_row(db(), ssh_host(1)));
  ASSERT_TRUE(insert_bookmark_row(db(), Bookmark{1, Side::Remote, "/srv", 0, 1}));
  ASSERT_TRUE(insert_bookmark_row(db(), Bookmark{1, Side::Remote, "/srv", 4, 9}));
  EXPECT_EQ(query_texts(db(), "SELECT sort_order || ',' || edited_ms FROM bookmarks"),
            (std::vector<std::string>{"4,9"}));
  ASSERT_TRUE(write_legacy_server(db(), "old", 22));
  ASSERT_TRUE(write_legacy_server(db(), "old", 22));
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM legacy_servers"), 1);
  ASSERT_TRUE(set_sync_pending(db(), "host", "a", true));
  ASSERT_TRUE(set_sync_pending(db(), "host", "a", true));
  ASSERT_TRUE(set_sync_pending(db(), "host", "b", false));
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM sync_pending"), 1);
  ASSERT_TRUE(write_sync_state(db(), {1}));
  ASSERT_TRUE(write_sync_state(db(), {2, 3}));
  // 10203 is the key 1 followed by the bytes 02 and 03.
  EXPECT_EQ(query_texts(db(), "SELECT one || hex(state) FROM sync_state"), (std::vector<std::string>{"10203"}));
  // Empty state is a blob of no bytes, not NULL.
  ASSERT_TRUE(write_sync_state(db(), {}));
  EXPECT_EQ(query_texts(db(), "SELECT typeof(state) || length(state) FROM sync_state"),
            (std::vector<std::string>{"blob0"}));
  EXPECT_TRUE(update_group_row(db(), Group{42, "none", {}, 0, true, "x", 0}));
  EXPECT_TRUE(delete_forward_row(db(), 42));
  ASSERT_TRUE(insert_group_row(db(), Group{1, "a", {}, 0, true, "s1", 0}));
  ASSERT_TRUE(insert_group_row(db(), Group{2, "b", 1, 0, true, "s2", 0}));
  ASSERT_TRUE(insert_group_row(db(), Group{3, "c", 2, 0, true, "s3", 0}));
  // The groups are nested, 3 in 2 in 1, and the flag is cleared at all three depths.
  ASSERT_TRUE(write_all_groups_expanded(db(), false));
  EXPECT_EQ(query_int(db(), "SELECT SUM(expanded) FROM groups"), 0);
}

TEST_F(WritersTest, ModelsJsonIsCompactAndAnEmptyListIsRefused) {
  EXPECT_EQ(models_json({"a\"b", "c"}), "[\"a\\\"b\",\"c\"]");
  EXPECT_EQ(models_json({}), "[]");
  // The empty models list is the reason for the refusal; the same record with one model is
  // accepted.
  AiProvider p{1, "pub", "n", ProviderProtocol::OpenAiResponses, "https://x", {}, 0, 0, 128000};
  EXPECT_FALSE(insert_ai_provider_row(db(), p));
  p.models = {"m"};
  EXPECT_TRUE(insert_ai_provider_row(db(), p));
  EXPECT_EQ(query_texts(db(), "SELECT protocol || models || context_window FROM ai_providers").at(0),
            "openai_responses[\"m\"]128000");
}

TEST_F(WritersTest, DeletingACredentialMovesItsHostsFirst) {
  ASSERT_TRUE(insert_credential_row(db(), Credential{1, "kc", "cred", CredentialKind::Key, "deploy", "/k", 0, 0}));
  Host a = ssh_host(1);
  a.credential_id = 1;
  a.username = "deploy";
  a.username_follows_credential = true;
  Host b = ssh_host(2);
  b.credential_id = 1;
  b.username = "own";
  ASSERT_TRUE(insert_host_row(db(), a));
  ASSERT_TRUE(insert_host_row(db(), b));
  // Two hosts still refer to the credential, so the foreign key blocks a plain delete.
  EXPECT_FALSE(db().exec("DELETE FROM credentials WHERE id = 1"));
  ASSERT_TRUE(delete_credential_rows(db(), 1, true, 777));
  // Both hosts become no-password with a username in their own row: deploy is taken over from the
  // credential, own is kept. The dash marks a cleared credential_id, and 777 is the edit time
  // passed in.
  EXPECT_EQ(
      query_texts(db(), "SELECT auth || username || COALESCE(credential_id, '-') || edited_ms FROM hosts ORDER BY id"),
      (std::vector<std::string>{"no-passworddeploy-777", "no-passwordown-777"}));
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM credentials"), 0);
}

TEST_F(WritersTest, TabsAndOrdersAreRewrittenWhole) {
  ASSERT_TRUE(insert_saved_terminal_row(db(), SavedTerminal{1, {}, "a", false, {}, {}, 0}));
  ASSERT_TRUE(insert_saved_terminal_row(db(), SavedTerminal{2, {}, "b", false, "title", "/tmp", 1}));
  // Positions come from the list order: 021 is position 0, terminal 2, in front, and 110 is
  // position 1, terminal 1, not in front.
  ASSERT_TRUE(write_terminal_tabs(db(), {{2, true}, {1, false}}));
  EXPECT_EQ(query_texts(db(), "SELECT position || terminal_id || front FROM saved_terminal_tabs ORDER BY position"),
            (std::vector<std::string>{"021", "110"}));
  EXPECT_FALSE(write_terminal_tabs(db(), {{1, true}, {2, true}}));  // two tabs in front
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM saved_terminal_tabs"), 2);
  ASSERT_TRUE(write_terminal_tabs(db(), {}));
  EXPECT_EQ(query_int(db(), "SELECT COUNT(*) FROM saved_terminal_tabs"), 0);

  ASSERT_TRUE(insert_group_row(db(), Group{1, "g", {}, 0, true, "s", 0}));
  Host h = ssh_host(1);
  ASSERT_TRUE(insert_host_row(db(), h));
  h.group_id = 1;
  h.sort_order = 5;
  h.edited_ms = 12;
  // One call saves the order of groups and hosts, with the host's new group and the edit times:
  // 1512 is group 1, order 5, time 12, and 311 is order 3, time 11.
  ASSERT_TRUE(write_tree_order(db(), {Group{1, "g", {}, 3, true, "s", 11}}, {h}));
  EXPECT_EQ(query_texts(db(), "SELECT group_id || sort_order || edited_ms FROM hosts").at(0), "1512");
  EXPECT_EQ(query_texts(db(), "SELECT sort_order || edited_ms FROM groups").at(0), "311");
}

TEST_F(WritersTest, StoreBatchCommitsOnceAndReportsAFailedCommit) {
  auto loaded = load_hosts_data(std::move(*db_));
  ASSERT_TRUE(loaded);
  HostData& d = *loaded;
  EXPECT_TRUE(begin_store_transaction(d));
  // A second begin is refused while a batch is open.
  EXPECT_FALSE(begin_store_transaction(d));
  HostInput in;
  in.name = "a";
  in.address = "a.example";
  in.username = "u";
  ASSERT_TRUE(add_host(d, in));
  EXPECT_FALSE(d.db->autocommit());
  end_store_transaction(d);
  EXPECT_TRUE(d.db->autocommit());
  EXPECT_TRUE(d.events.empty());
  EXPECT_EQ(query_int(*d.db, "SELECT COUNT(*) FROM hosts"), 1);

  // A deferred foreign key breaks the commit: the batch is undone and reported.
  ASSERT_TRUE(begin_store_transaction(d));
  // Host 999 does not exist; with the check deferred the insert passes, and the commit in
  // end_store_transaction() fails.
  ASSERT_TRUE(d.db->exec("PRAGMA defer_foreign_keys = 1; INSERT INTO host_jumps VALUES (1, 0, 999);"));
  end_store_transaction(d);
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(std::get<NotSavedNotice>(d.events[0]).operation, StoreOperation::batch);
  EXPECT_TRUE(d.db->autocommit());
  EXPECT_EQ(query_int(*d.db, "SELECT COUNT(*) FROM host_jumps"), 0);
}

}  // namespace
}  // namespace korvane::hosts
