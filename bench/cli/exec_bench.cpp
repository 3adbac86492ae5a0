// `korvane exec` of 256 MiB of output beside OpenSSH's client running the same command on
// the same loopback sshd with the same cipher: the companion's whole road (the command,
// the socket and its frames, the app's request thread and its own SSH connection) against
// one plain client. Rounds alternate the two; the figure is the median of the rounds'
// ratios. The goal is at least 0.8 of ssh's throughput.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup/instance_id.h"
#include "bench/ssh/openssh_run.h"
#include "cli/cli_server.h"
#include "cli/listing.h"
#include "terminal/shell_command.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "workspace/cli/workspace_cli_backend.h"

namespace {
namespace fs = std::filesystem;
using namespace korvane;

constexpr const char* kRemote = "head -c 256M /dev/zero";
constexpr double kMiB = 256;
constexpr int kRounds = 5;
// One that both clients offer, which sshd then insists on: otherwise each side gets its
// own first choice, and the ratio measures the ciphers. "--cipher=NAME" picks another
// (both clients' first choice is chacha20-poly1305@openssh.com).
constexpr const char* kCipher = "aes256-gcm@openssh.com";

struct Round {
  double seconds = 0;
  double cpu = 0;  // ours: the app side in this process and the command; ssh: the client
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// No saved secrets: the login is the key in the home's .ssh folder.
class NoSavedSecrets final : public keychain::SecretSource {
 public:
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId&) override {
    return std::nullopt;
  }
  void remember(const keychain::SecretId&, const base::SecretString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <korvane-cli> [--cipher=NAME]\n", argv[0]);
    return 2;
  }
  const fs::path command = argv[1];
  std::string cipher = kCipher;
  for (int i = 2; i < argc; ++i)
    if (std::string_view a = argv[i]; a.starts_with("--cipher=")) cipher = std::string(a.substr(9));
  testsupport::TempDir home("korvane-bench-home"), data("korvane-bench-data"), runtime("korvane-bench-run");
  fs::permissions(runtime.path(), fs::perms::owner_all);
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("KORVANE_DATA_DIR", data.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

  testsupport::SshdOptions options;
  options.extra_config = {R"(ForceCommand exec /bin/sh -c "$SSH_ORIGINAL_COMMAND")", "Ciphers " + cipher};
  testsupport::SshdServer server(options);
  fs::create_directories(home.path() / ".ssh");
  fs::copy_file(server.client_key(), home.path() / ".ssh" / "id_ed25519");
  fs::permissions(home.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path known = data.path() / "known_hosts";
  std::ofstream(known) << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();

  auto started =
      cli::CliServer::start(startup::instance_pipe_name(data.path()), startup::instance_lock_path(data.path()), [] {});
  if (!started) {
    std::fprintf(stderr, "server: %s\n", started.error().message.c_str());
    return 1;
  }
  auto& cli_server = **started;
  cli_server.set_backend(std::make_shared<workspace::WorkspaceCliBackend>(
      ssh::default_connection_context(data.path(), std::make_shared<NoSavedSecrets>()), nullptr, nullptr));
  cli_server.set_serving(true);
  hosts::HostData hosts_data = hosts::empty_hosts_data();
  hosts::Host host;
  host.id = 1;
  host.public_id = "bench";
  host.name = "bench";
  host.address = "127.0.0.1";
  host.port = server.port();
  host.username = server.user();
  host.no_password = true;
  hosts_data.hosts.push_back(host);
  cli_server.set_lists(cli::build_cli_host_list(hosts_data), cli::build_cli_credential_list(hosts_data));

  const std::string ours =
      terminal::shell_quote(command.string()) + " exec bench " + terminal::shell_quote(kRemote) + " > /dev/null";
  auto run_ours = [&]() -> std::optional<Round> {
    const double cpu_start = bench::cpu_seconds(RUSAGE_SELF) + bench::cpu_seconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    auto run = testsupport::run({"sh", "-c", ours}, std::chrono::minutes(10));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.exit_code != 0) {
      std::fprintf(stderr, "korvane exec failed (%d): %s\n", run.exit_code, run.output.c_str());
      return std::nullopt;
    }
    return Round{seconds, bench::cpu_seconds(RUSAGE_SELF) + bench::cpu_seconds(RUSAGE_CHILDREN) - cpu_start};
  };
  std::vector<double> ours_rates, theirs_rates, ratios, ours_cpu, theirs_cpu, cpu_ratios;
  for (int round = 0; round < kRounds; ++round) {
    auto mine = run_ours();
    if (!mine) return 1;
    auto openssh = bench::run_openssh(server, known, "-T", cipher, kRemote);
    if (!openssh) return 1;
    ours_rates.push_back(kMiB / mine->seconds);
    theirs_rates.push_back(kMiB / openssh->seconds);
    ratios.push_back(ours_rates.back() / theirs_rates.back());
    ours_cpu.push_back(mine->cpu);
    theirs_cpu.push_back(openssh->cpu);
    cpu_ratios.push_back(mine->cpu / std::max(1e-6, openssh->cpu));
  }
  std::printf("256 MiB of remote output (%s), medians of %d alternating rounds:\n", cipher.c_str(), kRounds);
  std::printf("  %-24s %8.1f MiB/s  %6.2f s CPU\n", "korvane exec", median(ours_rates), median(ours_cpu));
  std::printf("  %-24s %8.1f MiB/s  %6.2f s CPU\n", "ssh", median(theirs_rates), median(theirs_cpu));
  std::printf("  throughput ratio %.2f (goal at least 0.80), CPU ratio %.2f\n", median(ratios), median(cpu_ratios));
  return 0;
}
