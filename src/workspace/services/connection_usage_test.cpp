// The usage features a started connection counts, by what its host is.
#include "workspace/services/connection_usage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/host_drafts.h"

namespace korvane::workspace {
namespace {

using analytics::UsageCounter;
using U = UsageCounter;

// Joins the names in list order, so comparing two results checks the order as well as the content,
// and a failed check prints readable names. The trailing space appears on both sides and does not
// matter.
std::string names(const std::vector<UsageCounter>& counters) {
  std::string out;
  for (auto c : counters) out += std::string(analytics::usage_counter_name(c)) + " ";
  return out;
}

// Each row shapes a fresh host draft, stores it by its origin and compares the counters with the
// wanted ones in order. A new rule in connection_usage_features needs a row here, above all where
// two conditions can hold at once.
TEST(ConnectionUsage, TheFeaturesFollowTheProtocolRouteLoginAndOrigin) {
  enum class Origin { Saved, Temporary, Link };
  struct Case {
    const char* what;
    // Gets the id of a credential that exists in the row's own data; a row that ignores it leaves
    // the host without one.
    std::function<void(hosts::HostInput&, hosts::Id credential)> shape;
    Origin origin;
    bool sftp;
    std::vector<UsageCounter> want;
  };
  const auto plain = [](hosts::HostInput&, hosts::Id) {};
  const Case cases[] = {
      {"a direct key login", plain, Origin::Saved, false, {U::Ssh}},
      {"jump hosts and a credential",
       [](hosts::HostInput& h, hosts::Id c) {
         // One hop with no value is enough, because the counters look at which kind of route is
         // set and not at what it contains.
         h.route = hosts::RouteJump{{std::nullopt}};
         h.credential_id = c;
       },
       Origin::Saved,
       false,
       {U::Ssh, U::SshJump, U::SshCredential}},
      {"a credential wins over no-password",
       [](hosts::HostInput& h, hosts::Id c) {
         // Both login settings are on, so this row pins the order of the branches: the credential
         // is found first and the no-password branch is skipped, giving Ssh and SshCredential.
         h.credential_id = c;
         h.no_password = true;
       },
       Origin::Saved,
       false,
       {U::Ssh, U::SshCredential}},
      {"a proxy, no password, temporary",
       [](hosts::HostInput& h, hosts::Id) {
         h.route = hosts::RouteProxy{hosts::ProxyKind::Socks5, "127.0.0.1", 1080};
         h.no_password = true;
       },
       Origin::Temporary,
       false,
       {U::Ssh, U::SshProxy, U::SshNoPassword, U::SshTemporary}},
      {"a proxy command from a link",
       [](hosts::HostInput& h, hosts::Id) { h.route = hosts::RouteProxyCommand{"nc %h %p"}; },
       Origin::Link,
       false,
       {U::Ssh, U::SshProxyCommand, U::SshExternal}},
      {"a credential that was deleted logs in without",
       [](hosts::HostInput& h, hosts::Id) { h.credential_id = 999; },
       Origin::Saved,
       false,
       {U::Ssh}},
      {"sftp of a saved host", plain, Origin::Saved, true, {U::Sftp}},
      {"sftp of a temporary host, its route not counted",
       [](hosts::HostInput& h, hosts::Id) { h.route = hosts::RouteJump{{std::nullopt}}; },
       Origin::Temporary,
       true,
       {U::Sftp, U::SftpTemporary}},
      {"sftp of a link's host", plain, Origin::Link, true, {U::Sftp, U::SftpExternal}},
      {"telnet",
       [](hosts::HostInput& h, hosts::Id) { h.protocol = hosts::ProtocolTelnet{}; },
       Origin::Temporary,
       false,
       {U::Telnet}},
      {"serial",
       [](hosts::HostInput& h, hosts::Id) {
         h.protocol = hosts::SerialSettings{};
         h.address = "ttyS0";
       },
       Origin::Saved,
       false,
       {U::Serial}},
  };
  for (const auto& c : cases) {
    // New data for each row, so no host or credential carries over from the row before.
    hosts::HostData data;
    // The one credential in this data. The row that sets id 999 relies on no record having that
    // id: the lookup fails, no_password is not set by the row, and Ssh alone remains.
    const hosts::Id credential = hosts::add_credential(data, {"ops", "root", std::nullopt});
    auto input = hosts::new_host_draft("10.0.0.1", 22, "me", false, std::nullopt);
    c.shape(input, credential);
    // A link's host goes through the same call as a temporary one, with from_link set. The link
    // rows therefore also check that such a host is not counted as temporary.
    const auto id = c.origin == Origin::Saved
                        ? hosts::add_host(data, std::move(input))
                        : hosts::add_temporary_host(data, std::move(input), {.from_link = c.origin == Origin::Link});
    // Stops the whole table when a host is not accepted, since the next line dereferences the id.
    ASSERT_TRUE(id) << c.what;
    EXPECT_EQ(names(connection_usage_features(data, *id, c.sftp)), names(c.want)) << c.what;
  }
}

// Covers an id that was valid until its host was deleted, and the id 0. Both end at the failed
// lookup, before the protocol or the sftp flag is looked at.
TEST(ConnectionUsage, AHostThatIsGoneCountsNothing) {
  hosts::HostData data;
  const auto id = hosts::add_host(data, hosts::new_host_draft("10.0.0.1", 22, "me", false, std::nullopt));
  ASSERT_TRUE(id);
  hosts::delete_host(data, *id);
  EXPECT_TRUE(connection_usage_features(data, *id, false).empty());
  EXPECT_TRUE(connection_usage_features(data, 0, true).empty()) << "a local Files tool has no host";
}

}  // namespace
}  // namespace korvane::workspace
