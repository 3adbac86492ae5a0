// The forward provider of the bootstrap: its delays, and a worker that refuses plainly
// while the forward worker does not exist.
#include "workspace/services/forward_provider.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "workspace/services/transport_providers.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

TEST(ForwardProvider, EveryRunHoldsItsOwnCopiesAndEndsWithAPlainError) {
  i18n::set_locale("en");
  const auto providers = bootstrap_transport_providers("/tmp/korvane-forward-test", nullptr);
  ASSERT_TRUE(providers.forward);
  EXPECT_EQ(providers.forward->reconnect_delays(), (ReconnectDelays{1s, 3s, 10s}));

  hosts::Forward forward;
  forward.id = 4;
  forward.kind = hosts::ForwardKind::Dynamic;
  forward.bind_port = 1080;
  ssh::ConnectPlan plan;
  plan.address = "db.example";
  plan.user = "ops";
  auto run = providers.forward->worker_for(forward, plan);
  plan.address = "changed later";
  EXPECT_EQ(run.plan.address, "db.example");
  EXPECT_EQ(run.forward, forward);
  EXPECT_EQ(run.context.known_hosts_path, providers.ssh->context().known_hosts_path);
  EXPECT_EQ(run.delays.get(), &providers.forward->reconnect_delays()) << "one shared list";
  auto ended = run.run();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "Port forwarding isn’t available in this version of Korvane");
}

}  // namespace
}  // namespace korvane::workspace
