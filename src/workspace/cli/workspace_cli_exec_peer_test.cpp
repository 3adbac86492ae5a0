// The companion's remote command against a real OpenSSH server, through the workspace's
// backend as the server's request threads call it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

#include "base/watch.h"
#include "cli/cli_backend.h"
#include "keychain/credential_store.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/sshd.h"
#include "testsupport/wait.h"
#include "workspace/cli/workspace_cli_backend.h"

namespace korvane::workspace {
namespace {

// Output whose request is stopped once the command has spoken, as when the server goes.
struct StoppedOutput final : cli::CliOutput {
  bool write(int, std::string_view) override {
    spoke = true;
    return true;
  }
  std::shared_ptr<base::CancelSender> stop() const override { return signal; }
  std::shared_ptr<base::CancelSender> signal = std::make_shared<base::CancelSender>(false);
  std::atomic<bool> spoke{false};
};

TEST(CliExec, AQuietCommandEndsWhenItsRequestIsStopped) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  WorkspaceCliBackend backend(world.context, nullptr, std::make_shared<keychain::MemoryCredentialStore>());
  cli::CliHostEntry entry;
  entry.ssh_target = ssh::testing::plan_for(server, ssh::AuthKind::Key);
  StoppedOutput output;
  std::thread stopper([&] {
    if (testsupport::wait_until([&] { return output.spoke.load(); })) output.signal->set(true);
  });
  // Quiet for ten minutes once it has spoken: only the stop ends it.
  const auto code = backend.run_cli_exec(entry, "echo up; sleep 600", output);
  stopper.join();
  EXPECT_TRUE(output.spoke);
  EXPECT_FALSE(code);
}

}  // namespace
}  // namespace korvane::workspace
