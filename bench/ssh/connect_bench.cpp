// Connect and log in with an ed25519 key to a loopback sshd: this library versus
// `ssh -T -o BatchMode=yes ... true` against the same server in the same run.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <fstream>

#include "ssh/connect.h"
#include "ssh/credential_store.h"
#include "ssh/prompt.h"
#include "ssh/timed_step.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace korvane;

testsupport::SshdServer& server() {
  static testsupport::SshdServer s;
  return s;
}

void BM_KorvaneConnectAndAuthenticate(benchmark::State& state) {
  testsupport::TempDir data;
  std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server().port() << " " << server().host_public_key();
  auto context = ssh::default_connection_context(data.path(), std::make_shared<ssh::MemoryCredentialStore>());
  auto request = ssh::new_connect_request(context, nullptr);
  ssh::ConnectPlan plan;
  plan.address = "127.0.0.1";
  plan.port = server().port();
  plan.user = server().user();
  plan.auth_kind = ssh::AuthKind::Key;
  plan.key_path = server().client_key();
  for (auto _ : state) {
    asio::io_context io;
    auto [tx, rx] = ssh::make_cancel_signal();
    auto prompter = ssh::new_client_handler({}, rx);
    ssh::ConnectionTask task(io.get_executor(), prompter);
    bool ok = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto session = co_await ssh::connect_ssh(task, request, plan);
          ok = session.has_value();
        },
        asio::detached);
    io.run();
    if (!ok) state.SkipWithError("connect failed");
  }
}

void BM_OpenSshClientTrue(benchmark::State& state) {
  testsupport::TempDir home;
  auto known = home.path() / "known_hosts";
  std::ofstream(known) << "[127.0.0.1]:" << server().port() << " " << server().host_public_key();
  const std::vector<std::string> argv = {
      "ssh", "-F", "/dev/null", "-T", "-o", "BatchMode=yes", "-o", "UserKnownHostsFile=" + known.string(),
      "-i", server().client_key().string(), "-p", std::to_string(server().port()), server().user() + "@127.0.0.1",
      "true"};
  for (auto _ : state) {
    auto r = testsupport::run(argv);
    if (r.exit_code != 0) state.SkipWithError("ssh failed");
  }
}

BENCHMARK(BM_KorvaneConnectAndAuthenticate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenSshClientTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
