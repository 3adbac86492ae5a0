// Connect and log in with an ed25519 key to a loopback sshd: this library versus
// OpenSSH's `ssh -T -o BatchMode=yes ... true` against the same servers in the same
// run, directly and along each kind of route (jump host, HTTP CONNECT proxy,
// SOCKS5 proxy, proxy command).

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ssh/connection/connect.h"
#include "keychain/credential_store.h"
#include "ssh/prompt.h"
#include "ssh/connection/timed_step.h"
#include "testsupport/process.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace korvane;

testsupport::SshdServer& server() {
  static testsupport::SshdServer s;
  return s;
}
testsupport::SshdServer& bastion() {
  static testsupport::SshdServer s;
  return s;
}
testsupport::HttpProxy& http_proxy() {
  static testsupport::HttpProxy p;
  return p;
}
testsupport::SocksProxy& socks_proxy() {
  static testsupport::SocksProxy p;
  return p;
}

std::string known_line(const testsupport::SshdServer& s) {
  return "[127.0.0.1]:" + std::to_string(s.port()) + " " + s.host_public_key();
}

// Both servers are trusted by both clients, so no route stops at a question.
void write_known_hosts(const std::filesystem::path& path) {
  std::ofstream(path) << known_line(server()) << known_line(bastion());
}

ssh::ConnectPlan plan_for(const testsupport::SshdServer& s) {
  ssh::ConnectPlan plan;
  plan.address = "127.0.0.1";
  plan.port = s.port();
  plan.user = s.user();
  plan.auth_kind = ssh::AuthKind::Key;
  plan.key_path = s.client_key();
  return plan;
}

void korvane_connect(benchmark::State& state, const ssh::ConnectPlan& plan) {
  testsupport::TempDir data;
  write_known_hosts(data.path() / "known_hosts");
  auto context = ssh::default_connection_context(data.path(), std::make_shared<keychain::MemoryCredentialStore>());
  auto request = ssh::new_connect_request(context, nullptr);
  for (auto _ : state) {
    asio::io_context io;
    auto [tx, rx] = base::make_cancel_signal();
    auto prompter = ssh::new_client_handler({}, rx);
    ssh::ConnectionTask task(io.get_executor(), prompter);
    bool ok = false;
    std::string failure;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto session = co_await ssh::connect_ssh(task, request, plan);
          ok = session.has_value();
          if (!ok) failure = session.error().full_text();
        },
        asio::detached);
    io.run();
    if (!ok) {
      state.SkipWithError(("connect failed: " + failure).c_str());
      break;
    }
  }
}

// `ssh ... true` to the target with `route_options` placed before the destination.
void openssh_connect(benchmark::State& state, const std::vector<std::string>& route_options) {
  testsupport::TempDir home;
  const auto known = home.path() / "known_hosts";
  write_known_hosts(known);
  // A config file rather than -o options, so a jump host's own ssh reads it too.
  const auto config = home.path() / "config";
  // Each server accepts its own client key; ssh offers both, the target's first.
  std::ofstream(config) << "Host *\n  BatchMode yes\n  IdentitiesOnly yes\n  IdentityFile "
                        << server().client_key().string() << "\n  IdentityFile " << bastion().client_key().string()
                        << "\n  UserKnownHostsFile " << known.string() << "\n  StrictHostKeyChecking yes\n";
  std::vector<std::string> argv = {"ssh", "-F", config.string(), "-T"};
  argv.insert(argv.end(), route_options.begin(), route_options.end());
  argv.insert(argv.end(), {"-p", std::to_string(server().port()), server().user() + "@127.0.0.1", "true"});
  for (auto _ : state) {
    auto r = testsupport::run(argv);
    if (r.exit_code != 0) {
      state.SkipWithError(("ssh failed: " + r.output).c_str());
      break;
    }
  }
}

// ---- direct

void BM_Direct_Korvane(benchmark::State& state) {
  korvane_connect(state, plan_for(server()));
}
void BM_Direct_OpenSsh(benchmark::State& state) {
  openssh_connect(state, {});
}

// ---- one jump host

void BM_Jump_Korvane(benchmark::State& state) {
  auto plan = plan_for(server());
  std::vector<ssh::JumpHop> hops;
  hops.push_back(
      ssh::JumpHop{ssh::JumpHop::Present{"bastion", std::make_unique<ssh::ConnectPlan>(plan_for(bastion()))}});
  plan.route = ssh::JumpRoute{std::move(hops)};
  korvane_connect(state, plan);
}
void BM_Jump_OpenSsh(benchmark::State& state) {
  openssh_connect(state, {"-J", bastion().user() + "@127.0.0.1:" + std::to_string(bastion().port())});
}

// ---- HTTP CONNECT proxy (tinyproxy)

void BM_HttpProxy_Korvane(benchmark::State& state) {
  auto plan = plan_for(server());
  plan.route =
      ssh::ProxyRoute{ssh::ProxySettings{ssh::ProxySettings::Kind::Http, "127.0.0.1", http_proxy().port(), {}}};
  korvane_connect(state, plan);
}
void BM_HttpProxy_OpenSsh(benchmark::State& state) {
  openssh_connect(
      state, {"-o", "ProxyCommand=socat - PROXY:127.0.0.1:%h:%p,proxyport=" + std::to_string(http_proxy().port())});
}

// ---- SOCKS5 proxy (dante)

void BM_Socks5Proxy_Korvane(benchmark::State& state) {
  auto plan = plan_for(server());
  plan.route =
      ssh::ProxyRoute{ssh::ProxySettings{ssh::ProxySettings::Kind::Socks5, "127.0.0.1", socks_proxy().port(), {}}};
  korvane_connect(state, plan);
}

// OpenSSH has no SOCKS5 client of its own; OpenBSD netcat's `-X 5` is the usual one.
bool netcat_speaks_socks5() {
  if (!testsupport::find_program("nc")) return false;
  auto r = testsupport::run({"nc", "-h"});
  return r.output.find("-X") != std::string::npos;
}

void BM_Socks5Proxy_OpenSsh(benchmark::State& state) {
  if (!netcat_speaks_socks5()) {
    state.SkipWithError(
        "skipped: no SOCKS5 client for OpenSSH's ProxyCommand here (socat 1.7.4 speaks SOCKS4 "
        "only; OpenBSD netcat is not installed)");
    for (auto _ : state) {}
    return;
  }
  openssh_connect(state,
                  {"-o", "ProxyCommand=nc -X 5 -x 127.0.0.1:" + std::to_string(socks_proxy().port()) + " %h %p"});
}

// ---- proxy command

constexpr const char* kProxyCommand = "socat - TCP:%h:%p";

void BM_ProxyCommand_Korvane(benchmark::State& state) {
  auto plan = plan_for(server());
  plan.route = ssh::ProxyCommandRoute{kProxyCommand};
  korvane_connect(state, plan);
}
void BM_ProxyCommand_OpenSsh(benchmark::State& state) {
  openssh_connect(state, {"-o", std::string("ProxyCommand=") + kProxyCommand});
}

#define KORVANE_CONNECT_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

KORVANE_CONNECT_BENCH(BM_Direct_Korvane);
KORVANE_CONNECT_BENCH(BM_Direct_OpenSsh);
KORVANE_CONNECT_BENCH(BM_Jump_Korvane);
KORVANE_CONNECT_BENCH(BM_Jump_OpenSsh);
KORVANE_CONNECT_BENCH(BM_HttpProxy_Korvane);
KORVANE_CONNECT_BENCH(BM_HttpProxy_OpenSsh);
KORVANE_CONNECT_BENCH(BM_Socks5Proxy_Korvane);
KORVANE_CONNECT_BENCH(BM_Socks5Proxy_OpenSsh);
KORVANE_CONNECT_BENCH(BM_ProxyCommand_Korvane);
KORVANE_CONNECT_BENCH(BM_ProxyCommand_OpenSsh);

}  // namespace

BENCHMARK_MAIN();
