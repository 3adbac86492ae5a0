// `korvane exec` of 256 MiB of output beside OpenSSH's client running the same command on
// the same loopback sshd, one run each: the companion's whole road (the command, the
// socket and its frames, the app's request thread and its own SSH connection) against
// one plain client. The goal is at least 0.8 of ssh's throughput.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/startup/instance_id.h"
#include "bench/ssh/openssh_run.h"
#include "cli/cli_server.h"
#include "cli/listing.h"
#include "terminal/shell_command.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "workspace/handlers/cli_backend.h"

namespace {
namespace fs = std::filesystem;
using namespace korvane;

constexpr const char* kRemote = "head -c 256M /dev/zero";
constexpr double kMiB = 256;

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
    std::fprintf(stderr, "usage: %s <korvane-cli>\n", argv[0]);
    return 2;
  }
  const fs::path command = argv[1];
  testsupport::TempDir home("korvane-bench-home"), data("korvane-bench-data"), runtime("korvane-bench-run");
  fs::permissions(runtime.path(), fs::perms::owner_all);
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("KORVANE_DATA_DIR", data.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

  testsupport::SshdOptions options;
  options.extra_config = {R"(ForceCommand exec /bin/sh -c "$SSH_ORIGINAL_COMMAND")"};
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
  const auto start = std::chrono::steady_clock::now();
  auto run = testsupport::run({"sh", "-c", ours}, std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (run.exit_code != 0) {
    std::fprintf(stderr, "korvane exec failed (%d): %s\n", run.exit_code, run.output.c_str());
    return 1;
  }
  auto openssh = bench::run_openssh(server, known, "-T", "aes256-gcm@openssh.com", kRemote);
  if (!openssh) return 1;
  const double ours_rate = kMiB / seconds, theirs_rate = kMiB / openssh->seconds;
  std::printf("256 MiB of remote output, one run each:\n");
  std::printf("  %-24s %8.1f MiB/s\n", "korvane exec", ours_rate);
  std::printf("  %-24s %8.1f MiB/s\n", "ssh", theirs_rate);
  std::printf("  ratio %.2f (goal at least 0.80)\n", ours_rate / theirs_rate);
  return 0;
}
