// The forward provider of the bootstrap: its delays, the copies each run holds, and a
// forward that the manager starts through it on the real engine.
#include "workspace/services/forward_provider.h"

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "forward/manager.h"
#include "forward/testing/ui_queue_fixture.h"
#include "hosts/data/host_data.h"
#include "i18n/i18n.h"
#include "testsupport/ports.h"
#include "workspace/services/transport_providers.h"
#include "workspace/services/testing/forward_provider_watch.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

TEST(ForwardProvider, EveryRunHoldsItsOwnCopiesAndTheEngineRunsIt) {
  i18n::set_locale("en");
  const auto providers = bootstrap_transport_providers("/tmp/korvane-forward-test", nullptr);
  ASSERT_TRUE(providers.forward);
  EXPECT_EQ(testing::reconnect_delays(*providers.forward), (ReconnectDelays{1s, 3s, 10s}));

  std::uint16_t taken = 0;
  // The holder listens until the test ends, so the port stored in `taken` is still occupied when
  // the manager tries to bind it further down.
  const base::UniqueFd holder(testsupport::listen_on_loopback(taken));
  hosts::Forward forward;
  forward.id = 4;
  forward.kind = hosts::ForwardKind::Dynamic;
  forward.bind_host = "127.0.0.1";
  forward.bind_port = taken;
  // A target is set on purpose although the kind is Dynamic: the check on target_host then shows
  // that it is dropped, not that it was never there.
  forward.target = hosts::ForwardTarget{"ignored.example", 1};
  ssh::ConnectPlan plan;
  plan.address = "db.example";
  plan.user = "ops";
  auto run = providers.forward->worker_for(forward, plan);
  // Both inputs change after the run is made. A run that only referred to them would now show
  // "changed later" and port 1.
  plan.address = "changed later";
  forward.bind_port = 1;
  EXPECT_EQ(run.plan.address, "db.example");
  EXPECT_EQ(run.bind_port, taken);
  EXPECT_EQ(run.target_host, std::nullopt) << "a dynamic forward names no destination";
  EXPECT_EQ(run.context.known_hosts_path, providers.ssh->context().known_hosts_path);
  // Compares addresses, not values, so a run with an equal list of its own would fail here.
  EXPECT_EQ(run.delays.get(), &testing::reconnect_delays(*providers.forward)) << "one shared list";

  // The manager starts the forward through the provider, as the window does.
  hosts::HostData data;
  hosts::Host host;
  host.id = 9;
  host.address = "db.example";
  host.username = "ops";
  data.hosts.push_back(host);
  forward.host_id = host.id;
  // Undoes the edit to port 1 above, since the failure text expected at the end names the taken
  // port.
  forward.bind_port = taken;
  data.forwards.push_back(forward);
  forward::testing::UiQueue ui;
  // The manager reads the records through a callback that returns a reference, so `data` is
  // declared before it and outlives it.
  forward::ForwardManager manager([&]() -> const hosts::HostData& { return data; }, providers.forward, ui.poster());
  manager.start_forward(forward.id);
  ASSERT_TRUE(ui.run_until([&] { return std::holds_alternative<forward::status::Failed>(manager.status(forward.id)); }))
      << forward::status_text(manager.status(forward.id));
  EXPECT_EQ(forward::status_text(manager.status(forward.id)),
            "Stopped: Port " + std::to_string(taken) + " on this computer is already in use");
}

}  // namespace
}  // namespace korvane::workspace
