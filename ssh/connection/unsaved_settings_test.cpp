/*
 * Checks that typed secrets shadow saved ones without changing the store, and that plans can be
 * rerouted and duplicated. Lookups go through the override source into a shared in-memory store,
 * which is then read directly to see that it stayed the same.
 */
#include "ssh/connection/unsaved_settings.h"

#include <gtest/gtest.h>

#include "keychain/credential_store.h"

namespace korvane::ssh {
namespace {

using base::SecretString;

// Errors and missing secrets both become nullopt.
std::optional<std::string> read(keychain::SecretSource& s, const keychain::SecretId& id) {
  auto r = s.get(id);
  if (!r || !*r) return std::nullopt;
  return std::string((*r)->view());
}

TEST(ConnectionTestInputs, TheTypedProxyPasswordStandsForTheSavedOne) {
  auto saved = std::make_shared<keychain::MemoryCredentialStore>();
  const auto proxy_id = keychain::SecretId::proxy("alice", "proxy", 3128);
  const auto host_id = keychain::SecretId::password("root", "h", 22);
  ASSERT_TRUE(saved->store(proxy_id, SecretString("saved proxy")));
  ASSERT_TRUE(saved->store(host_id, SecretString("saved host")));
  const Route proxy_route = ProxyRoute{ProxySettings{ProxySettings::Kind::Http, "proxy", 3128, "alice"}};

  auto typed = test_secret_source(proxy_route, SecretString("typed"), saved);
  EXPECT_EQ(read(*typed, proxy_id), "typed");
  EXPECT_EQ(read(*typed, host_id), "saved host");
  // The override source ignores this, so the store must still hold "saved host".
  typed->remember(host_id, SecretString("x"));
  EXPECT_EQ(read(*saved, host_id), "saved host");

  auto nothing_typed = test_secret_source(proxy_route, std::nullopt, saved);
  // The route names a user, so the untyped password is an answer of its own and hides "saved
  // proxy".
  EXPECT_EQ(read(*nothing_typed, proxy_id), std::nullopt);

  // None of these routes has a proxy user, so "typed" is ignored and the saved entry shows
  // through.
  for (const Route& other : {Route(DirectRoute{}), Route(ProxyCommandRoute{"nc %h %p"}),
                             Route(ProxyRoute{ProxySettings{ProxySettings::Kind::Socks5, "proxy", 3128, {}}})}) {
    auto plain = test_secret_source(other, SecretString("typed"), saved);
    EXPECT_EQ(read(*plain, proxy_id), "saved proxy");
  }
}

TEST(ConnectionTestInputs, WithRouteReplacesOnlyTheRoute) {
  ConnectPlan plan;
  plan.address = "target";
  JumpRoute jumps;
  jumps.hops.push_back(JumpHop{JumpHop::Present{"j", std::make_unique<ConnectPlan>()}});
  plan.route = std::move(jumps);
  auto direct = with_route(std::move(plan), DirectRoute{});
  EXPECT_TRUE(std::holds_alternative<DirectRoute>(direct.route));
  EXPECT_EQ(direct.address, "target");

  ConnectPlan chain;
  JumpRoute hops;
  hops.hops.push_back(JumpHop{});
  hops.hops.push_back(JumpHop{JumpHop::Present{"second", std::make_unique<ConnectPlan>()}});
  hops.hops[1].hop->plan->user = "u2";
  chain.route = std::move(hops);
  auto copy = duplicate_connect_plan(chain);
  // Changing the original after copying shows that the duplicate owns its nested plans; a shared
  // one would read "changed".
  std::get<JumpRoute>(chain.route).hops[1].hop->plan->user = "changed";
  const auto& copied = std::get<JumpRoute>(copy.route).hops;
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_TRUE(copied[0].deleted());
  EXPECT_EQ(copied[1].hop->name, "second");
  EXPECT_EQ(copied[1].hop->plan->user, "u2");
}

}  // namespace
}  // namespace korvane::ssh
