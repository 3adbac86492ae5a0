#include "host/import/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/import/matching.h"
#include "host/import/source_reader.h"
#include "hosts/data/group_paths.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

namespace fs = std::filesystem;

TEST(ImportPlaces, KnownFoldersCountOnlyBesideTheHomeFolder) {
  const KnownFolders known{"/home/u", "/home/u/.cfg", "/home/u/Docs"};
  EXPECT_EQ(default_import_path(ImportSource::Tabby, "/home/u/.ssh", known), "/home/u/.cfg/tabby/config.yaml");
  EXPECT_EQ(default_import_path(ImportSource::Tabby, "/home/u/.ssh/", known), "/home/u/.cfg/tabby/config.yaml");
  EXPECT_EQ(default_import_path(ImportSource::SecureCrt, "/srv/other/.ssh", known),
            "/srv/other/.config/VanDyke/Config/Sessions");
  EXPECT_EQ(default_import_path(ImportSource::MobaXterm, "/srv/other/.ssh", known),
            "/srv/other/.config/MobaXterm/MobaXterm.ini");
  EXPECT_EQ(default_import_path(ImportSource::SshConfig, "/srv/other/.ssh", known), "/srv/other/.ssh/config");
  EXPECT_EQ(default_import_path(ImportSource::KnownHosts, "/home/u/.ssh", known), "/home/u/.ssh/known_hosts");
  EXPECT_EQ(default_import_path(ImportSource::Tabby, "/", {}), "/.config/tabby/config.yaml")
      << "a root is its own base";

  testsupport::TempDir home("korvane-import-home");
  const fs::path docs = home.path() / "Documents" / "NetSarang Computer";
  const auto xshell = [&] { return default_import_path(ImportSource::Xshell, home.path() / ".ssh", {}); };
  EXPECT_EQ(xshell(), docs / "8" / "Xshell" / "Sessions") << "none there: the newest";
  fs::create_directories(docs / "6" / "Xshell" / "Sessions");
  fs::create_directories(docs / "8" / "Xshell");
  std::ofstream(docs / "8" / "Xshell" / "Sessions") << "a file, not a folder";
  EXPECT_EQ(xshell(), docs / "6" / "Xshell" / "Sessions");
  fs::create_directories(docs / "7" / "Xshell" / "Sessions");
  EXPECT_EQ(xshell(), docs / "7" / "Xshell" / "Sessions");
}

ImportCandidate candidate(std::string address, std::string user = "", std::string group = "") {
  ImportCandidate c;
  c.name = address;
  c.address = std::move(address);
  c.user = std::move(user);
  c.group_path = std::move(group);
  return c;
}

class ImportPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = hosts::start_host_data(dir_.path() / "data");
    ASSERT_FALSE(started.problem);
    data_ = std::move(started.data);
    key_ = dir_.write("elsewhere/deploy_key",
                      "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n", 0600);
  }
  ImportRow row(ImportCandidate c) { return import_row_of(data_, c, find_existing_host(data_.hosts, c)); }
  ImportRow keyed(std::string address, std::string user) {
    auto c = candidate(std::move(address), std::move(user));
    c.identity_file = key_;
    return row(c);
  }
  std::string sql(const std::string& statement) {
    return testsupport::run({"sqlite3", (dir_.path() / "data" / "korvane.db").string(), statement}).output;
  }
  std::vector<fs::path> kept_keys() {
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(dir_.path() / "data" / "keys", ignored)) out.push_back(e.path());
    return out;
  }

  testsupport::TempDir dir_{"korvane-import-plan"};
  hosts::HostData data_;
  fs::path key_;
};

TEST_F(ImportPlanTest, RowsBecomeHostsAsTheUserLeftThem) {
  auto blank = row(candidate("10.0.0.1"));
  blank.name = "  ";
  auto telnet = row(candidate("switch.lan"));
  telnet.host.protocol = ImportProtocol::Telnet;
  telnet.host.port = 23;
  auto proxied = row(candidate("inner.lan", "ops"));
  proxied.host.proxy_command = "ssh -W %h:%p bastion";
  proxied.auth = auth::Password{};
  auto unticked = row(candidate("skip.lan"));
  unticked.selected = false;
  const std::vector<ImportRow> rows = {blank, telnet, proxied, unticked};
  auto plan = build_import_plan(data_, rows);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->hosts.size(), 3u);
  EXPECT_EQ(plan->hosts[0].host.name, "10.0.0.1");
  EXPECT_EQ(plan->hosts[0].host.username, "root");
  EXPECT_TRUE(plan->hosts[0].host.no_password);
  EXPECT_EQ(plan->hosts[1].host.username, "");
  EXPECT_TRUE(std::holds_alternative<hosts::ProtocolTelnet>(plan->hosts[1].host.protocol));
  EXPECT_EQ(plan->hosts[2].host.route, hosts::Route(hosts::RouteProxyCommand{"ssh -W %h:%p bastion"}));
  EXPECT_FALSE(plan->hosts[2].host.no_password);
  EXPECT_EQ(plan->hosts[2].host.username, "ops");
}

TEST_F(ImportPlanTest, OneNewCredentialPerKeyAndUser) {
  const std::vector<ImportRow> rows = {keyed("a.lan", "deploy"), keyed("b.lan", "deploy"), keyed("c.lan", "ops")};
  auto plan = build_import_plan(data_, rows);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->credentials.size(), 2u);
  EXPECT_EQ(plan->credentials[0].name, "deploy_key");
  EXPECT_EQ(plan->hosts[0].credential, plan->hosts[1].credential);
  EXPECT_NE(plan->hosts[0].credential, plan->hosts[2].credential);
  EXPECT_EQ(plan->hosts[0].host.username, "") << "the credential carries the user";
}

TEST_F(ImportPlanTest, TheFirstRowThatCannotBeImportedStopsAll) {
  hosts::add_group(data_, "Prod", std::nullopt);
  hosts::add_group(data_, "Prod", std::nullopt);
  auto ok = row(candidate("ok.lan"));
  auto empty_level = row(candidate("e.lan", "", "A//B"));
  auto ambiguous = row(candidate("m.lan", "", "Prod/East"));
  struct StopCase {
    ImportRow second;
    std::size_t which;  // the alternative of PlanStop::why
  };
  for (const auto& c : std::vector<StopCase>{{empty_level, 0}, {ambiguous, 1}}) {
    const std::vector<ImportRow> rows = {ok, c.second};
    auto plan = build_import_plan(data_, rows);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().row, 1u);
    EXPECT_EQ(plan.error().why.index(), c.which);
  }
  // A row the save would refuse was marked when read: even ticked by force it is left out
  // and stops nothing.
  auto bad = row(candidate("bad host"));
  EXPECT_FALSE(bad.selected);
  EXPECT_EQ(bad.unimportable, hosts::HostDraftError::Address);
  bad.selected = true;
  const std::vector<ImportRow> with_bad = {ok, bad};
  auto plan = build_import_plan(data_, with_bad);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->hosts.size(), 1u);
  const std::vector<ImportRow> ambiguous_only = {ambiguous};
  const auto stop = std::get<plan_stop::Ambiguous>(build_import_plan(data_, ambiguous_only).error().why);
  EXPECT_EQ(stop.count, 2u);
  EXPECT_EQ(stop.path, "Prod");
}

// What the readers offer is checked as the save checks it: a HostName that ssh reads as
// "10.0.0.%h" is marked with the reason and left unticked, and an international name from
// an Xshell session is imported with the rest instead of failing the batch.
TEST_F(ImportPlanTest, RowsTheSaveWouldRefuseAreMarkedNotOfferedAndTheRestSaved) {
  const auto config = dir_.write(".ssh/config", "Host pct\n  HostName 10.0.0.%%h\nHost fine\n  HostName 10.0.0.9\n");
  dir_.write("Sessions/tele.xsh", "[CONNECTION]\nProtocol=SSH\nHost=xs-t\u00e9l\u00e9.example.com\n");
  std::vector<ImportRow> rows;
  for (const auto& [source, path] :
       {std::pair{ImportSource::SshConfig, config}, std::pair{ImportSource::Xshell, dir_.path() / "Sessions"}}) {
    const auto read = read_import_source(source, path, dir_.path() / ".ssh");
    ASSERT_TRUE(std::holds_alternative<ImportFound>(read)) << path;
    for (const auto& c : std::get<ImportFound>(read).candidates) rows.push_back(row(c));
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].host.address, "10.0.0.%h");
  EXPECT_EQ(rows[0].unimportable, hosts::HostDraftError::Address);
  EXPECT_FALSE(rows[0].selected);
  EXPECT_FALSE(is_offered(rows[0]));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(rows[i].unimportable, std::nullopt) << rows[i].host.address;
    EXPECT_TRUE(rows[i].selected) << rows[i].host.address;
  }
  EXPECT_EQ(selected_count(rows), 2u);

  auto plan = build_import_plan(data_, rows);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(apply_import_plan(data_, std::move(*plan)).saved);
  auto reopened = hosts::start_host_data(dir_.path() / "data");
  std::vector<std::string> saved;
  for (const auto& h : reopened.data.hosts) saved.push_back(h.address);
  EXPECT_EQ(saved, (std::vector<std::string>{"10.0.0.9", "xs-t\u00e9l\u00e9.example.com"}));
}

TEST_F(ImportPlanTest, AnImportIsSavedWholeWithItsGroupsAndKeyCopies) {
  auto east1 = keyed("a.lan", "deploy");
  east1.group = "Work/East";
  auto east2 = keyed("b.lan", "deploy");
  east2.group = "Work/East";
  const std::vector<ImportRow> rows = {east1, east2};
  auto plan = build_import_plan(data_, rows);
  ASSERT_TRUE(plan);
  const auto result = apply_import_plan(data_, std::move(*plan));
  ASSERT_TRUE(result.saved);
  EXPECT_EQ(result.hosts, 2u);
  EXPECT_EQ(result.credentials, 1u);
  EXPECT_TRUE(result.keys_not_copied.empty());

  auto reopened = hosts::start_host_data(dir_.path() / "data");
  const auto& d = reopened.data;
  ASSERT_EQ(d.hosts.size(), 2u);
  ASSERT_EQ(d.groups.size(), 2u) << "Work and East, made once";
  EXPECT_EQ(d.hosts[0].group_id, d.hosts[1].group_id);
  ASSERT_EQ(d.credentials.size(), 1u);
  const fs::path copy = *d.credentials[0].key_path;
  EXPECT_EQ(copy.parent_path(), dir_.path() / "data" / "keys");
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(d.hosts[0].credential_id, d.credentials[0].id);
}

// A database that refuses a record: nothing of the import stays, in memory, in the file
// or among the kept keys.
TEST_F(ImportPlanTest, ARefusedWriteLeavesNothingBehind) {
  hosts::add_group(data_, "Kept", std::nullopt);
  sql("CREATE TRIGGER refuse BEFORE INSERT ON hosts WHEN NEW.address = 'b.lan' BEGIN SELECT RAISE(ABORT, 'no'); END;");
  auto a = keyed("a.lan", "deploy");
  a.group = "New/Group";
  const std::vector<ImportRow> rows = {a, keyed("b.lan", "deploy")};
  const auto groups = data_.groups;
  const auto next = data_.next;
  auto plan = build_import_plan(data_, rows);
  ASSERT_TRUE(plan);
  const auto result = apply_import_plan(data_, std::move(*plan));
  EXPECT_FALSE(result.saved);
  EXPECT_FALSE(result.refused.empty());
  EXPECT_EQ(result.hosts, 0u);
  EXPECT_TRUE(data_.hosts.empty());
  EXPECT_TRUE(data_.credentials.empty());
  EXPECT_EQ(data_.groups, groups);
  EXPECT_EQ(data_.next, next);
  EXPECT_EQ(sql("SELECT (SELECT count(*) FROM hosts) || ' ' || (SELECT count(*) FROM credentials) || ' ' || "
                "(SELECT count(*) FROM groups);"),
            "0 0 1\n");
  EXPECT_TRUE(kept_keys().empty());
  EXPECT_FALSE(data_.batch) << "no transaction left open";
}

}  // namespace
}  // namespace korvane::host
