#include "hosts/data/host_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/sync_apply.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/database/testing/old_versions.h"
#include "hosts/model/host_rules.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

HostInput ssh_input(std::string name, std::optional<Id> group = {}) {
  HostInput in;
  in.name = std::move(name);
  in.address = "h.example";
  in.username = "root";
  in.group_id = group;
  return in;
}

// Hosts data without a database: every operation works in memory only.
class HostEditTest : public ::testing::Test {
 protected:
  HostData d = empty_hosts_data();
};

TEST_F(HostEditTest, SshHostInUseCannotBecomeAnotherProtocol) {
  Id jump = *add_host(d, ssh_input("jump"));
  Id forwarded = *add_host(d, ssh_input("fwd"));
  HostInput via = ssh_input("via");
  via.route = RouteJump{{jump}};
  ASSERT_TRUE(add_host(d, via));
  ASSERT_TRUE(
      add_forward(d, ForwardDraft{std::nullopt, "127.0.0.1", 1080, forwarded, "", ForwardKind::Dynamic, false}));
  for (Id id : {jump, forwarded}) {
    HostInput telnet = clone_host_details(*d.find_host(id));
    telnet.protocol = ProtocolTelnet{};
    Host before = *d.find_host(id);
    EXPECT_FALSE(apply_host_input(d, id, telnet));
    EXPECT_EQ(*d.find_host(id), before);
    HostInput renamed = clone_host_details(before);
    renamed.name = "still ssh";
    EXPECT_TRUE(apply_host_input(d, id, renamed));
  }
  EXPECT_TRUE(d.events.empty());
}

TEST_F(HostEditTest, JumpChainsAreCleaned) {
  Id a = *add_host(d, ssh_input("a"));
  HostInput serial = ssh_input("serial");
  serial.address = "/dev/ttyS0";
  serial.protocol = SerialSettings{};
  Id s = *add_host(d, serial);
  Id self = *add_host(d, ssh_input("self"));
  HostInput in = ssh_input("self");
  in.route = RouteJump{{self, a, 999, s, std::nullopt}};
  ASSERT_TRUE(apply_host_input(d, self, in));
  EXPECT_EQ(std::get<RouteJump>(d.find_host(self)->route).chain,
            (std::vector<std::optional<Id>>{a, std::nullopt, std::nullopt, std::nullopt}));
  in.route = RouteJump{{self, self}};
  ASSERT_TRUE(apply_host_input(d, self, in));
  EXPECT_TRUE(std::holds_alternative<RouteDirect>(d.find_host(self)->route));
}

TEST_F(HostEditTest, MovesTakeTheNextOrderAndSavesKeepTheirPlace) {
  Id g = add_group(d, "g", std::nullopt);
  Id empty = add_group(d, "empty", std::nullopt);
  for (std::int64_t order : {0, 3, 7}) {
    Id id = *add_host(d, ssh_input("in g", g));
    d.find_host(id)->sort_order = order;
    d.host_index.forget();  // an order set in place, as a reordering does
  }
  Id moving = *add_host(d, ssh_input("top"));
  d.find_host(moving)->history_file = "~/.bash_history";
  std::string public_id = d.find_host(moving)->public_id;
  ASSERT_TRUE(apply_host_input(d, moving, ssh_input("top", g)));
  EXPECT_EQ(d.find_host(moving)->sort_order, 8);
  ASSERT_TRUE(apply_host_input(d, moving, ssh_input("top", empty)));
  EXPECT_EQ(d.find_host(moving)->sort_order, 0);
  d.find_host(moving)->sort_order = 5;
  d.host_index.forget();
  ASSERT_TRUE(apply_host_input(d, moving, ssh_input("renamed", empty)));
  EXPECT_EQ(d.find_host(moving)->sort_order, 5);
  EXPECT_EQ(d.find_host(moving)->public_id, public_id);
  EXPECT_EQ(d.find_host(moving)->history_file, std::optional<std::string>("~/.bash_history"));
  std::int64_t stamp = d.find_host(moving)->edited_ms;
  ASSERT_TRUE(apply_host_input(d, moving, ssh_input("again", empty)));
  EXPECT_GE(d.find_host(moving)->edited_ms, stamp + 1);
  HostInput telnet = ssh_input("t", empty);
  telnet.protocol = ProtocolTelnet{};
  ASSERT_TRUE(apply_host_input(d, moving, telnet));
  EXPECT_FALSE(d.find_host(moving)->history_file);
  EXPECT_FALSE(apply_host_input(d, 12345, ssh_input("missing")));
  HostInput forged = ssh_input("x", empty);
  forged.address = "h.example ssh-ed25519 AAAA";
  EXPECT_FALSE(apply_host_input(d, moving, forged));
}

TEST_F(HostEditTest, DuplicateGoesRightAfterItsSourceAndShiftsTheRest) {
  Id g = add_group(d, "g", std::nullopt);
  std::vector<Id> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(*add_host(d, ssh_input("h" + std::to_string(i), g)));
  auto [ok, copy] = duplicate_host_record(d, ids[2], "h2 copy");
  ASSERT_TRUE(ok);
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& h : d.hosts) order.emplace_back(h.name, h.sort_order);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"h0", 0}, {"h1", 1}, {"h2", 2}, {"h2 copy", 3}, {"h3", 4}, {"h4", 5}}));
  EXPECT_NE(d.find_host(copy)->public_id, d.find_host(ids[2])->public_id);
  EXPECT_NE(copy, ids[2]);
  EXPECT_EQ(duplicate_host_record(d, 999, "x"), (std::pair<bool, Id>{false, 999}));
}

TEST(HostStoreTest, OperationsWriteThroughAndFailuresBecomeNotices) {
  korvane::testsupport::TempDir dir("korvane-hosts-store");
  std::string path = (dir.path() / "korvane.db").string();
  {
    auto db = open_hosts_database(path);
    ASSERT_TRUE(db);
    auto loaded = load_hosts_data(std::move(*db));
    ASSERT_TRUE(loaded);
    HostData& d = *loaded;
    Id g = add_group(d, "prod", std::nullopt);
    Id cred = add_credential(d, *normalize_credential({" deploy ", " ", " /k ", CredentialKind::Key}));
    HostInput in = ssh_input("web", g);
    in.credential_id = cred;
    in.username = "";
    Id web = *add_host(d, in);
    Id copy = *duplicate_host(d, web, "web copy");
    ASSERT_TRUE(add_bookmark(d, web, Side::Remote, "/a"));
    ASSERT_TRUE(add_bookmark(d, web, Side::Remote, "/b"));
    EXPECT_FALSE(add_bookmark(d, web, Side::Remote, "/a"));
    ASSERT_TRUE(move_bookmark(d, web, Side::Remote, "/b", 0));
    mark_host_connected(d, copy);
    mark_host_connected(d, web);
    set_host_os(d, web, OsKind::Debian);
    ASSERT_TRUE(add_ai_provider(d, AiProviderDraft{"p", ProviderProtocol::OpenAi, "https://x", {"m"}, {}}));
    // A provider without models breaks a CHECK: memory keeps it, a notice says so.
    add_ai_provider(d, AiProviderDraft{"empty", ProviderProtocol::OpenAi, "https://x", {}, {}});
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(std::get<NotSavedNotice>(d.events[0]).operation, StoreOperation::new_ai_provider);
    EXPECT_EQ(d.ai_providers.size(), 2u);
    EXPECT_EQ(d.recent, (std::vector<Id>{web, copy}));
    EXPECT_TRUE(remove_credential(d, cred, false));
    EXPECT_EQ(d.find_host(web)->username, "root");
  }
  auto db = open_hosts_database(path);
  ASSERT_TRUE(db);
  auto again = load_hosts_data(std::move(*db));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->hosts.size(), 2u);
  EXPECT_EQ(again->hosts[0].name, "web");
  EXPECT_EQ(again->hosts[0].username, "root");
  EXPECT_FALSE(again->hosts[0].credential_id);
  EXPECT_EQ(again->hosts[0].os, OsKind::Debian);
  EXPECT_EQ(again->hosts[1].name, "web copy");
  // Both connected within one second: equal times list the higher id first.
  EXPECT_EQ(again->recent, (std::vector<Id>{again->hosts[1].id, again->hosts[0].id}));
  EXPECT_EQ((again->bookmarks[{again->hosts[0].id, Side::Remote}]), (std::vector<std::string>{"/b", "/a"}));
  EXPECT_TRUE(again->credentials.empty());
  EXPECT_EQ(again->ai_providers.size(), 1u);
  EXPECT_EQ(again->groups.at(0).name, "prod");
}

TEST(HostStoreTest, SyncBookkeepingKeepsMemoryAndFileTogether) {
  korvane::testsupport::TempDir dir("korvane-hosts-sync");
  auto db = open_hosts_database((dir.path() / "korvane.db").string());
  ASSERT_TRUE(db);
  testing::exec_or_fail(
      *db,
      "INSERT INTO sync_pending VALUES ('host', 'a'), ('group', 'g');"
      "INSERT INTO credentials (id, keychain_id, name, kind, username, key_path) VALUES (1, 'kc', 'c', 'key', 'u', '/old');");
  auto loaded = load_hosts_data(std::move(*db));
  ASSERT_TRUE(loaded);
  HostData& d = *loaded;
  ASSERT_TRUE(set_sync_state(d, {7, 8}));
  SecretsReport report;
  report.stored = {{RecordKind{"host"}, "a"}, {RecordKind{"host"}, "never"}};
  report.key_paths = {{"kc", "/new"}, {"unknown", "/x"}};
  report.notices = {SyncSecretNotSavedNotice{"the keychain said no"}};
  record_secret_report(d, report);
  EXPECT_EQ(d.pending.size(), 1u);
  EXPECT_EQ(d.credentials[0].key_path, std::optional<std::string>("/new"));
  EXPECT_EQ(d.events, (std::vector<DataEvent>{SyncSecretNotSavedNotice{"the keychain said no"}}));
  EXPECT_EQ(testing::query_texts(*d.db, "SELECT kind || id FROM sync_pending"), (std::vector<std::string>{"groupg"}));
  EXPECT_EQ(testing::query_texts(*d.db, "SELECT key_path FROM credentials"), (std::vector<std::string>{"/new"}));
  EXPECT_EQ(testing::query_texts(*d.db, "SELECT hex(state) FROM sync_state"), (std::vector<std::string>{"0708"}));
  ASSERT_TRUE(d.pending.insert(PendingMark{RecordKind{"secret.password"}, "h1"}).second);
  const auto revision = d.change_counter;
  mark_sync_edit(d, RecordKind{"secret.password"}, "h1");
  std::int64_t first = d.secret_edits[{"secret.password", "h1"}];
  mark_sync_edit(d, RecordKind{"secret.password"}, "h1");
  EXPECT_GT((d.secret_edits[{"secret.password", "h1"}]), first);
  EXPECT_EQ(d.change_counter, revision + 2);
  EXPECT_FALSE(d.pending.contains(PendingMark{RecordKind{"secret.password"}, "h1"}));
  EXPECT_EQ(testing::query_int(*d.db, "SELECT edited_ms FROM secret_edits"),
            (d.secret_edits[{"secret.password", "h1"}]));
  clear_sync_state(d);
  EXPECT_FALSE(d.sync_state);
  EXPECT_TRUE(d.pending.empty());
  EXPECT_EQ(testing::query_int(*d.db, "SELECT (SELECT COUNT(*) FROM sync_state) + (SELECT COUNT(*) FROM sync_pending)"),
            0);
}

TEST(HostStoreTest, WithoutDatabaseNothingIsWrittenOrReported) {
  HostData d = empty_hosts_data();
  Id g = add_group(d, "g", std::nullopt);
  ASSERT_TRUE(add_host(d, ssh_input("a", g)));
  EXPECT_TRUE(delete_group(d, g));
  EXPECT_TRUE(d.hosts.empty());
  EXPECT_TRUE(d.events.empty());
  EXPECT_EQ(d.changes.size(), 3u);
}

TEST(HostStoreTest, StartUpFallsBackToMemoryWhenTheFileCannotBeUsed) {
  korvane::testsupport::TempDir dir("korvane-hosts-start");
  auto fine = start_host_data(dir.path() / "data");
  EXPECT_FALSE(fine.problem);
  EXPECT_TRUE(fine.data.db);
  EXPECT_EQ(fine.data.keys_folder, dir.path() / "data" / "keys");
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  EXPECT_EQ(mode(dir.path() / "data" / "korvane.db"), 0600u);
  // Files an earlier run left readable to others are made the user's alone.
  std::filesystem::create_directories(dir.path() / "shared");
  for (const char* name : {"korvane.db", "korvane.db-wal"}) {
    std::ofstream(dir.path() / "shared" / name);
    ::chmod((dir.path() / "shared" / name).c_str(), 0644);
  }
  auto shared = start_host_data(dir.path() / "shared");  // open: its journals stay
  EXPECT_FALSE(shared.problem);
  EXPECT_EQ(mode(dir.path() / "shared" / "korvane.db"), 0600u);
  EXPECT_EQ(mode(dir.path() / "shared" / "korvane.db-wal"), 0600u);
  EXPECT_EQ(mode(dir.path() / "shared" / "korvane.db-shm"), 0600u) << "SQLite makes it like the database";
  std::filesystem::create_directories(dir.path() / "newer");
  {
    Db raw = testing::open_raw((dir.path() / "newer" / "korvane.db").string());
    testing::exec_or_fail(raw, "PRAGMA user_version = 40");
  }
  ::testing::internal::CaptureStderr();
  auto newer = start_host_data(dir.path() / "newer");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(newer.problem);
  EXPECT_TRUE(std::holds_alternative<DatabaseNewer>(newer.problem->open_error->value));
  EXPECT_EQ(
      err,
      "korvane: cannot open the local database: the database is from a newer Korvane (schema 40, this one knows up to 35)\n");
  EXPECT_FALSE(newer.data.db);
  EXPECT_TRUE(add_host(newer.data, ssh_input("kept in memory")));
}

// The start's load on its own thread: only the folder it was started for takes it, once;
// the connection it opened there is then the taker's, whose writes reach the file.
TEST(HostStoreTest, APreloadIsTakenOnceByItsOwnFolderAndWritesFromTheTakersThread) {
  korvane::testsupport::TempDir dir("korvane-hosts-preload");
  const auto data_dir = dir.path() / "data";
  {
    auto first = start_host_data(data_dir);
    ASSERT_TRUE(first.data.db);
    ASSERT_TRUE(add_host(first.data, ssh_input("saved before")));
  }
  EXPECT_FALSE(take_preloaded_host_data(data_dir)) << "nothing was preloaded";
  preload_host_data(data_dir);
  EXPECT_FALSE(take_preloaded_host_data(dir.path() / "other"));
  auto taken = take_preloaded_host_data(data_dir);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->problem);
  ASSERT_TRUE(taken->data.db);
  EXPECT_EQ(taken->data.keys_folder, data_dir / "keys");
  ASSERT_EQ(taken->data.hosts.size(), 1u);
  EXPECT_EQ(taken->data.hosts[0].name, "saved before");
  EXPECT_FALSE(take_preloaded_host_data(data_dir)) << "a second take loads for itself";
  // Debug builds check that a connection is used on its owner's thread.
  ASSERT_TRUE(add_host(taken->data, ssh_input("saved after")));
  EXPECT_TRUE(taken->data.events.empty());
  taken.reset();
  auto again = start_host_data(data_dir);
  std::vector<std::string> names;
  for (const auto& h : again.data.hosts) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"saved before", "saved after"}));
}

}  // namespace
}  // namespace korvane::hosts
