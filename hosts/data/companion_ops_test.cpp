/*
 * Checks the rules for host drafts, the resolving of typed group paths and the companion's
 * removals. The first two tests are tables of inputs and expected results and open no database.
 * The last one works on a file: it creates the groups of a path, saves hosts and a credential,
 * removes some of them and loads the file again to see what was kept.
 */
#include "hosts/data/companion_ops.h"

#include <gtest/gtest.h>

#include "hosts/data/group_paths.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/database/sqlite.h"
#include "hosts/model/host_drafts.h"
#include "hosts/database/testing/open_data.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::open_data;

// Each case edits a fresh copy of the same sound SSH draft and expects one error, or none for the
// untouched draft. The trimming is checked after the table, on a draft with padded fields.
TEST(HostDraftTest, ChecksInOrderAndTrims) {
  struct Case {
    const char* what;
    std::function<void(HostInput&)> edit;
    std::optional<HostDraftError> error;
  };
  auto ssh = [] { return new_host_draft("  web.lan ", 22, " alice ", false, std::nullopt); };
  const std::vector<Case> cases = {
      {"sound", [](HostInput&) {}, std::nullopt},
      {"empty address", [](HostInput& d) { d.address = "  "; }, HostDraftError::Address},
      {"an option in place of an address", [](HostInput& d) { d.address = "-oProxyCommand=x"; },
       HostDraftError::Address},
      {"port 0", [](HostInput& d) { d.port = 0; }, HostDraftError::Port},
      {"serial without device", [](HostInput& d) { d = new_serial_draft(); }, HostDraftError::Device},
      {"serial at 0 baud",
       [](HostInput& d) {
         // The device is filled in first, so that the baud rate is the only thing left to refuse.
         d = new_serial_draft();
         d.address = "/dev/ttyS0";
         std::get<SerialSettings>(d.protocol).baud = 0;
       },
       HostDraftError::Baud},
      {"empty jump chain", [](HostInput& d) { d.route = RouteJump{}; }, HostDraftError::NoJumpHosts},
      {"deleted jump host",
       [](HostInput& d) {
         // The empty second entry stands for a jump host that was deleted; one such entry spoils
         // the chain even though the other has an id.
         d.route = RouteJump{{3, std::nullopt}};
       },
       HostDraftError::DeletedJumpHost},
      {"proxy without address",
       [](HostInput& d) {
         d.route = RouteProxy{ProxyKind::Http, " ", 8080, {}};
       },
       HostDraftError::ProxyAddress},
      {"proxy port 0",
       [](HostInput& d) {
         // The address is given here, so the check gets past it and reaches the port.
         d.route = RouteProxy{ProxyKind::Http, "p.lan", 0, {}};
       },
       HostDraftError::ProxyPort},
      {"blank proxy command", [](HostInput& d) { d.route = RouteProxyCommand{"  "}; }, HostDraftError::ProxyCommand},
      {"proxy command on telnet",
       [](HostInput& d) {
         // The command itself is sound; what is refused is its pairing with a protocol other than
         // SSH.
         d.protocol = ProtocolTelnet{};
         d.route = RouteProxyCommand{"nc %h %p"};
       },
       HostDraftError::ProxyCommandNeedsSsh},
  };
  for (const auto& c : cases) {
    HostInput d = ssh();
    c.edit(d);
    auto checked = check_host_draft(d);
    if (c.error) {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), *c.error) << c.what;
    } else {
      ASSERT_TRUE(checked) << c.what;
    }
  }
  HostInput d = ssh();
  // The blank proxy user must come out as no user at all, not as an empty string.
  d.route = RouteProxy{ProxyKind::Socks5, " p.lan ", 1080, "  "};
  auto checked = check_host_draft(d);
  ASSERT_TRUE(checked);
  // No name was set on the draft, so it takes the trimmed address.
  EXPECT_EQ(checked->name, "web.lan");
  EXPECT_EQ(checked->username, "alice");
  EXPECT_EQ(checked->route, Route(RouteProxy{ProxyKind::Socks5, "p.lan", 1080, std::nullopt}));
  EXPECT_EQ(new_telnet_draft().port, 23);
  EXPECT_TRUE(new_telnet_draft().no_password);
  EXPECT_EQ(std::get<SerialSettings>(new_serial_draft().protocol), SerialSettings{});
}

TEST(GroupPathTest, ResolvesFullPathsThenWalksLevels) {
  HostData d;
  // Prod and Dev lie under Servers, group 4 has a slash inside its name, and the two Twin groups
  // share both name and level.
  d.groups = {Group{1, "Servers", {}}, Group{2, "Prod", 1},  Group{3, "Dev", 1},
              Group{4, "a/b", {}},     Group{5, "Twin", {}}, Group{6, "Twin", {}}};
  using R = std::expected<GroupTarget, GroupPathError>;
  // For "Servers/New/Deeper" no full path matches, the walk finds group 1, then nothing called New
  // below it, so both remaining names come back with 1 as their parent. "Twin/x" already stops at
  // its first level, where two groups fit.
  const std::vector<std::pair<std::string, R>> cases = {
      {"  ", GroupTarget{TopLevel{}}},
      {" Servers / Prod ", GroupTarget{ExistingGroup{2}}},
      {"a/b", GroupTarget{ExistingGroup{4}}},  // a name holding "/" matches as a full path
      {"Servers//Prod", std::unexpected(GroupPathError{EmptyLevel{"Servers//Prod"}})},
      {"Twin", std::unexpected(GroupPathError{AmbiguousPath{"Twin", 2}})},
      {"Twin/x", std::unexpected(GroupPathError{AmbiguousPath{"Twin", 2}})},
      {"Servers/New/Deeper", GroupTarget{MissingGroups{1, {"New", "Deeper"}}}},
      {"New", GroupTarget{MissingGroups{std::nullopt, {"New"}}}},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(resolve_group_path(d, path), expected) << path;
}

TEST(CompanionOpsTest, GroupChainsAndRemovalsReportTheirOwnNotices) {
  korvane::testsupport::TempDir dir("korvane-companion");
  const auto file = dir.path() / "korvane.db";
  Id web = 0;
  {
    // The data lives in this block only, so the checks after it rely on what the file holds.
    HostData d = open_data(file);
    Id servers = add_group(d, "Servers", std::nullopt);
    // Only Servers exists yet, so the target holds its id as the parent, with Prod and db still to
    // create.
    auto target = resolve_group_path(d, "Servers/Prod/db");
    ASSERT_TRUE(target);
    auto group = create_group_chain(d, *target);
    ASSERT_TRUE(group);
    EXPECT_EQ(resolve_group_path(d, "Servers/Prod/db"), GroupTarget{ExistingGroup{*group}});
    EXPECT_EQ(create_group_chain(d, TopLevel{}), std::nullopt);
    EXPECT_EQ(create_group_chain(d, ExistingGroup{servers}), std::optional<Id>(servers));

    Id cred = add_credential(d, CredentialDraft{"ops", "ops", {}, CredentialKind::Password});
    HostInput in = *check_host_draft(new_host_draft("web.lan", 22, "", false, group));
    in.credential_id = cred;
    web = *add_host(d, in);
    // Saved a second time as a temporary host, so that both lists hold a user of the credential.
    Id quick = *add_temporary_host(d, in);
    Id other = *add_host(d, *check_host_draft(new_host_draft("db.lan", 22, "root", false, std::nullopt)));
    auto released = remove_cli_credential(d, cred);
    EXPECT_TRUE(released.removed);
    // Saved hosts come before temporary ones; db.lan is added later but never used the credential,
    // so it is absent.
    EXPECT_EQ(released.released_hosts, (std::vector<Id>{web, quick}));
    EXPECT_FALSE(d.find_host(web)->credential_id);

    ASSERT_TRUE(d.db->exec("CREATE TRIGGER keep BEFORE DELETE ON hosts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    EXPECT_TRUE(d.events.empty());
    auto removal = remove_cli_host(d, other);
    // The removal counts as done although the trigger refuses the delete on disk. remove_cli_host
    // does not go through change_all_or_nothing, so the refusal shows only as a notice.
    EXPECT_TRUE(removal.removed);
    ASSERT_EQ(removal.notices.size(), 1u);
    EXPECT_EQ(std::get<NotSavedNotice>(removal.notices[0]).operation, StoreOperation::delete_host);
    EXPECT_TRUE(d.events.empty());
    EXPECT_FALSE(d.notice_collector);
    EXPECT_TRUE(remove_cli_host(d, quick).removed);
    EXPECT_FALSE(remove_cli_host(d, quick).removed);
    EXPECT_FALSE(remove_cli_credential(d, cred).removed);
  }
  HostData again = open_data(file);
  // Servers, Prod and db.
  EXPECT_EQ(again.groups.size(), 3u);
  ASSERT_NE(again.find_host(web), nullptr);
  auto kept = resolve_group_path(again, "Servers/Prod/db");
  ASSERT_TRUE(kept);
  EXPECT_EQ(again.find_host(web)->group_id, std::optional<Id>(std::get<ExistingGroup>(*kept).id));
  // Releasing the host from its credential reached the file as well, not just memory.
  EXPECT_FALSE(again.find_host(web)->credential_id);
}

}  // namespace
}  // namespace korvane::hosts
