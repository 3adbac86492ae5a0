/*
 * Follows one temporary host next to a saved one through linking, bookmarks, credential removal
 * and its own removal, then opens the database file again to see what was stored. The inner block
 * matters: it ends the first HostData before the second one opens the same file.
 */
#include "hosts/data/temporary_hosts.h"

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"
#include "hosts/database/testing/open_data.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::open_data;

// The address doubles as the name, so a test host needs only two values.
HostInput input(std::string address, std::string user) {
  HostInput in;
  in.address = std::move(address);
  in.name = in.address;
  in.username = std::move(user);
  return in;
}

TEST(TemporaryHostsTest, TemporaryHostsLiveInMemoryOnly) {
  korvane::testsupport::TempDir dir("korvane-temporary");
  const auto file = dir.path() / "korvane.db";
  Id saved = 0, quick = 0;
  {
    HostData d = open_data(file);
    saved = *add_host(d, input("saved.lan", "root"));
    Id cred = add_credential(d, CredentialDraft{"ops", "ops", {}, CredentialKind::Password});
    HostInput q = input("quick.lan", "");
    // The input has no user name of its own, so the "ops" expected below can come only from this
    // credential.
    q.credential_id = cred;
    quick = *add_temporary_host(d, std::move(q), {.from_link = true});
    EXPECT_NE(quick, saved);
    EXPECT_TRUE(d.is_temporary_host(quick));
    EXPECT_FALSE(d.is_temporary_host(saved));
    EXPECT_EQ(d.find_any_host(quick)->username, "ops");  // follows the credential
    EXPECT_FALSE(add_temporary_host(d, input("not a host", "u")));

    // Changes a temporary host may take stay in memory; none reaches the database.
    EXPECT_TRUE(add_bookmark(d, quick, Side::Remote, "/var/log"));
    EXPECT_TRUE(add_bookmark(d, quick, Side::Remote, "/etc"));
    // Puts /etc ahead of /var/log; with /var/log deleted next, /etc alone is left for the check
    // further down.
    EXPECT_TRUE(move_bookmark(d, quick, Side::Remote, "/etc", 0));
    EXPECT_TRUE(delete_bookmark(d, quick, Side::Remote, "/var/log"));
    set_host_sidebar_tool(d, quick, "files");
    set_host_os(d, quick, OsKind::Debian);
    mark_host_connected(d, quick);  // the recent list is for saved hosts
    EXPECT_TRUE(d.recent.empty());
    EXPECT_EQ(d.find_any_host(quick)->sidebar_tool, std::optional<std::string>("files"));

    // A removed credential releases temporary hosts as it does saved ones.
    EXPECT_TRUE(remove_credential(d, cred, false));
    // Looked up again after the removal: the link is gone, but the name it supplied stays with the
    // host.
    const Host* released = d.find_any_host(quick);
    EXPECT_FALSE(released->credential_id);
    EXPECT_EQ(released->username, "ops");
    EXPECT_TRUE(d.events.empty());

    EXPECT_EQ(d.bookmarks.at({quick, Side::Remote}), std::vector<std::string>{"/etc"});
    EXPECT_TRUE(d.link_hosts.contains(quick));
    EXPECT_TRUE(remove_temporary_host(d, quick));
    // The second removal finds no such id and reports false.
    EXPECT_FALSE(remove_temporary_host(d, quick));
    EXPECT_FALSE(remove_temporary_host(d, saved));  // saved hosts are not forgotten here
    EXPECT_FALSE(d.link_hosts.contains(quick));
    EXPECT_FALSE(d.bookmarks.contains({quick, Side::Remote}));
    EXPECT_EQ(d.find_any_host(quick), nullptr);
  }
  HostData again = open_data(file);
  // Just the saved host comes back, although both were present when the block ended.
  ASSERT_EQ(again.hosts.size(), 1u);
  EXPECT_EQ(again.hosts[0].id, saved);
  EXPECT_TRUE(again.temporary_hosts.empty());
  EXPECT_TRUE(again.bookmarks.empty());
}

}  // namespace
}  // namespace korvane::hosts
