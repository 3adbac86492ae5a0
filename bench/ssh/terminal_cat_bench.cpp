// `cat` of a 100 MiB text file on a loopback sshd through our SSH terminal into the
// engine (every byte parsed), beside OpenSSH's `ssh -tt host cat FILE > /dev/null` with
// the same cipher in the same run; and the time from the start of a terminal to its
// shell's first output beside `ssh -tt host true`.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ssh/openssh_run.h"
#include "keychain/credential_store.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/shell_command.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCipher = "chacha20-poly1305@openssh.com";  // our client's first choice
constexpr const char* kDone = "korvane-cat-done";
constexpr std::size_t kFileBytes = std::size_t(100) << 20;
constexpr int kRounds = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines of mixed text with colour changes now and then, as a log or a listing prints.
void write_payload(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  std::size_t written = 0;
  for (std::size_t i = 0; written < kFileBytes; ++i) {
    line = std::to_string(i) + " ";
    if (i % 7 == 0) line += "\033[32m";
    while (line.size() < 120) line += "lorem ipsum dolor sit amet ";
    line.resize(120);
    if (i % 7 == 0) line += "\033[0m";
    line += "\n";
    out << line;
    written += line.size();
  }
}

// CPU seconds so far of this process's threads whose kernel name starts with `prefix`.
double thread_cpu_seconds(std::string_view prefix) {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm_file(task.path() / "comm");
    std::string comm;
    std::getline(comm_file, comm);
    if (!comm.starts_with(prefix)) continue;
    std::ifstream stat_file(task.path() / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state up to cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    total += (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return total;
}

struct Ours {
  double connect = 0;        // start to the shell's first output
  double cat = 0;            // the command typed to its last byte in the grid
  double cpu = 0;            // this process during the cat: transport, parser and the pump here
  double transport_cpu = 0;  // the transport thread alone (SSH, channel, session loop)
};

std::optional<Ours> through_our_terminal(testsupport::SshdServer& server, const std::filesystem::path& data,
                                         const std::filesystem::path& file) {
  auto context = ssh::default_connection_context(data, std::make_shared<keychain::MemoryCredentialStore>());
  auto factory = std::make_shared<ssh_terminal::SshTransportFactory>(
      ssh::new_connect_request(context, nullptr), ssh::testing::plan_for(server, ssh::AuthKind::Key));
  Ours result;
  auto start = Clock::now();
  terminal::TerminalEngine engine(factory);
  engine.resize_terminal({200, 60, 8, 16});
  auto pump_until = [&](auto done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      engine.pump();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  };
  const bool prompt = pump_until(
      [&] {
        if (engine.lifecycle().state != terminal::LifecycleState::Running) return false;
        for (const auto& cell : engine.visible_content().cells)
          if (!cell.text.empty() && cell.text != " ") return true;
        return false;
      },
      30s);
  if (!prompt) {
    std::fprintf(stderr, "our terminal did not start: %s\n", engine.lifecycle().reason.c_str());
    return std::nullopt;
  }
  result.connect = seconds_since(start);
  std::this_thread::sleep_for(200ms);  // the shell settles at its prompt
  engine.pump();
  const std::string command = "cat " + terminal::shell_quote(file.string()) + "; printf '\\033]2;" + kDone + "\\007'\r";
  start = Clock::now();
  const double cpu_start = bench::cpu_seconds(RUSAGE_SELF);
  const double transport_start = thread_cpu_seconds("korvane-termina");
  engine.write_input(command);
  if (!pump_until([&] { return engine.title() == std::optional<std::string>(kDone); }, 300s)) {
    std::fprintf(stderr, "the cat did not finish\n");
    return std::nullopt;
  }
  result.cat = seconds_since(start);
  result.cpu = bench::cpu_seconds(RUSAGE_SELF) - cpu_start;
  result.transport_cpu = thread_cpu_seconds("korvane-termina") - transport_start;
  engine.begin_closing();
  korvane::terminal::testing::wait_session_threads(engine, 5s);
  return result;
}

// One `ssh -tt` run with the command, its output thrown away; none on failure.
std::optional<bench::OpenSshRun> openssh(testsupport::SshdServer& server, const std::filesystem::path& home,
                                         const std::string& command) {
  return bench::run_openssh(server, home / "known_hosts", "-tt", kCipher, command);
}

template <class T>
T best(const std::vector<T>& values) {
  T b = values.front();
  for (T v : values) b = std::min(b, v);
  return b;
}

}  // namespace

int main() {
  testsupport::SshdServer server;
  testsupport::TempDir dir("korvane-cat-bench");
  const auto file = dir.path() / "payload.txt";
  write_payload(file);
  std::ofstream(dir.path() / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();

  std::vector<double> our_connect, our_cat, our_cpu, our_transport_cpu, ssh_true, ssh_cat, ssh_cpu, ssh_true_cpu;
  for (int round = 0; round < kRounds; ++round) {
    auto ours = through_our_terminal(server, dir.path(), file);
    auto t = openssh(server, dir.path(), "true");
    auto c = openssh(server, dir.path(), "cat " + terminal::shell_quote(file.string()));
    if (!ours || !t || !c) return 1;
    our_connect.push_back(ours->connect);
    our_cat.push_back(ours->cat);
    our_cpu.push_back(ours->cpu);
    our_transport_cpu.push_back(ours->transport_cpu);
    ssh_true.push_back(t->seconds);
    ssh_true_cpu.push_back(t->cpu);
    ssh_cat.push_back(c->seconds);
    ssh_cpu.push_back(c->cpu);
  }
  const double mib = double(kFileBytes) / double(1 << 20);
  // OpenSSH's cat includes its connection; its `true` run says how long that takes.
  const double ssh_transfer = std::max(1e-6, best(ssh_cat) - best(ssh_true));
  std::printf("cat %.0f MiB (%s), best of %d:\n", mib, kCipher, kRounds);
  std::printf("  korvane terminal into the engine  %7.3f s  %7.1f MiB/s\n", best(our_cat), mib / best(our_cat));
  std::printf("  ssh -tt cat > /dev/null           %7.3f s  (%.3f s less its connection: %.1f MiB/s)\n", best(ssh_cat),
              ssh_transfer, mib / ssh_transfer);
  std::printf("  ratio korvane / openssh transfer  %7.2f (goal: at most 1.3)\n", best(our_cat) / ssh_transfer);
  // CPU does not swing with the machine's load as the times do; ours also parses every byte.
  const double their_cpu = std::max(1e-6, best(ssh_cpu) - best(ssh_true_cpu));
  std::printf("  CPU korvane (transport, parser)   %7.3f s\n", best(our_cpu));
  std::printf("  CPU korvane transport thread      %7.3f s\n", best(our_transport_cpu));
  std::printf("  CPU ssh client less its connection %6.3f s  (ratio %.2f)\n", their_cpu, best(our_cpu) / their_cpu);
  std::printf("connect to first output:\n");
  std::printf("  korvane terminal                  %7.3f s\n", best(our_connect));
  std::printf("  ssh -tt host true                 %7.3f s\n", best(ssh_true));
  return 0;
}
