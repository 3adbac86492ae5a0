// Plans built from saved hosts connect through real OpenSSH servers.

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"
#include "hosts/target/connection_target.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/process.h"

namespace korvane::hosts {
namespace {

using ssh::testing::PeerWorld;
using ssh::testing::TestClient;
using testsupport::SshdServer;

SshdServer& bastion() {
  static SshdServer server;
  return server;
}
SshdServer& target() {
  static SshdServer server;
  return server;
}

std::optional<ssh::PromptAnswer> trust(const ssh::ConnectionPrompt&) {
  return ssh::PromptAnswer::trust();
}

Host saved_host(Id id, std::string name, const SshdServer& server, Id credential, Route route) {
  Host h;
  h.id = id;
  h.public_id = "pub" + std::to_string(id);
  h.name = std::move(name);
  h.address = "127.0.0.1";
  h.port = server.port();
  h.credential_id = credential;
  h.username = server.user();
  h.route = std::move(route);
  return h;
}

TEST(ConnectionTargetPeerTest, SavedJumpChainsConnectAndDeletedHopsAreNamed) {
  HostData d;
  d.credentials = {
      Credential{1, "kc-b", "bastion key", CredentialKind::Key, bastion().user(), bastion().client_key().string()},
      Credential{2, "kc-t", "target key", CredentialKind::Key, target().user(), target().client_key().string()}};
  d.hosts = {saved_host(10, "bastion", bastion(), 1, RouteDirect{}),
             saved_host(11, "target", target(), 2, RouteJump{{10, 10}})};
  PeerWorld world;
  TestClient client(trust);
  auto plan = ssh_target_of(d, d.hosts[1]);
  ASSERT_TRUE(plan);
  auto connected = client.connect(world.request, *plan);
  ASSERT_TRUE(connected) << connected.error().full_text() << bastion().log() << target().log();
  ASSERT_EQ(client.asked.size(), 2u);
  EXPECT_EQ(std::get<ssh::UnknownHostKey>(client.asked[0]).jump_host, "bastion");
  EXPECT_FALSE(std::get<ssh::UnknownHostKey>(client.asked[1]).jump_host);

  // The chain keeps its positions once the jump host is gone; nothing is connected.
  ASSERT_TRUE(delete_host(d, 10));
  auto after = ssh_target_of(d, *d.find_host(11));
  ASSERT_TRUE(after);
  auto refused = client.connect(world.request, *after);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "jump host 1 was deleted");
}

// An IPv6 literal kept in brackets, as hosts were once saved, reaches the server on ::1,
// directly and through a proxy command's %h.
TEST(ConnectionTargetPeerTest, ABracketedIpv6AddressConnects) {
  static SshdServer server(testsupport::SshdOptions{.ipv6_loopback = true});
  const auto socat = testsupport::find_program("socat");
  ASSERT_TRUE(socat);
  struct Case {
    const char* name;
    Route route;
  };
  for (const Case& c :
       {Case{"direct", RouteDirect{}}, Case{"proxy command", RouteProxyCommand{socat->string() + " - TCP6:[%h]:%p"}}}) {
    HostData d;
    d.credentials = {Credential{1, "kc", "key", CredentialKind::Key, server.user(), server.client_key().string()}};
    d.hosts = {saved_host(10, "v6", server, 1, c.route)};
    d.hosts[0].address = "[::1]";
    PeerWorld world;
    TestClient client(trust);
    auto plan = ssh_target_of(d, d.hosts[0]);
    ASSERT_TRUE(plan);
    const auto before = server.log().size();
    auto connected = client.connect(world.request, *plan);
    EXPECT_TRUE(connected) << c.name << ": " << (connected ? "" : connected.error().full_text()) << server.log();
    EXPECT_NE(server.log().find("Connection from ::1 ", before), std::string::npos) << c.name << server.log();
  }
}

}  // namespace
}  // namespace korvane::hosts
