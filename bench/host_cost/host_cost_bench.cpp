// What the processes, sockets and Docker panels cost the host they look at, beside the
// commands a user would type there: a refresh's script, and a first open's whole refresh
// (the script, then the command lines of the names it repeats), beside `ps aux`, the socket
// listing beside `ss -tanp`, a later Docker refresh beside the four listings typed by
// hand (against a Docker engine of the bench's own), each run through our transport on
// one connection to a loopback sshd, so that both sides pay the same channel and the same
// login shell. Figures are the sshd's CPU for the run (its own and its commands', reaped),
// the bytes it sent over TCP and, for Docker, the wall time of a run. Each round runs
// both sides in turn; the ratio printed is the median of the rounds'.
//
//   host_cost_bench [--rounds=N] [--runs=N]   5 rounds of 20 runs by default
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/scratch.h"
#include "docker/testing/docker_login.h"
#include "docker/linux.h"
#include "i18n/lookup.h"
#include "netstat/model.h"
#include "processes/command_lines.h"
#include "processes/model.h"
#include "processes/script.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/dockerd.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using bench::must;

// About as many processes and connections as a busy server shows, beside the machine's own.
constexpr int kSleepers = 300;
constexpr int kPairs = 500;

// Loopback TCP pairs with their listener, open for the whole run: sockets for both
// listings to show.
std::vector<int> open_pairs() {
  std::vector<int> fds;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  must(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && ::listen(listener, 1024) == 0, "listen");
  socklen_t length = sizeof any;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length);
  fds.push_back(listener);
  for (int i = 0; i < kPairs; ++i) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    must(client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0, "connect");
    const int served = ::accept(listener, nullptr, nullptr);
    must(served >= 0, "accept");
    fds.push_back(client);
    fds.push_back(served);
  }
  return fds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ticks of CPU a process used, and its reaped children.
long long tree_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line) || line.rfind(')') == std::string::npos) return 0;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  long long sum = 0;
  for (int n = 3; n <= 17 && rest >> field; ++n)
    if (n >= 14) sum += std::stoll(field);
  return sum;
}

// Every process below the listener: the connection's sshd and whatever it runs.
void descendants(pid_t parent, std::vector<pid_t>& out) {
  for (const pid_t child : ssh::testing::children_of(parent)) {
    out.push_back(child);
    descendants(child, out);
  }
}

double server_cpu_ms(pid_t listener) {
  std::vector<pid_t> all;
  descendants(listener, all);
  long long ticks = 0;
  for (const pid_t p : all) ticks += tree_ticks(p);
  return double(ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// The bytes the server has sent on its connections, as TCP counts them.
double server_bytes_sent(std::uint16_t port) {
  const auto r = testsupport::run({"ss", "-tinH", "state", "established", "sport = :" + std::to_string(port)});
  double sum = 0;
  for (auto at = r.output.find("bytes_sent:"); at != std::string::npos; at = r.output.find("bytes_sent:", at + 1))
    sum += std::stod(r.output.substr(at + 11));
  return sum;
}

struct Cost {
  double cpu_ms = 0;
  double bytes = 0;
  double wall_ms = 0;
};

class Host {
 public:
  explicit Host(testsupport::SshdOptions options = {}) : server_(std::move(options)) {
    i18n::set_current_locale_value(i18n::Locale::En);
    world_.trust(server_);
    engine_ = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world_.request, ssh::testing::plan_for(server_, ssh::AuthKind::Key)));
    must(terminal::testing::pump_until(
             *engine_, [&] { return engine_->lifecycle().state == terminal::LifecycleState::Running; }, 60s),
         "terminal running");
  }
  ~Host() {
    engine_->begin_closing();
    korvane::terminal::testing::wait_session_threads(*engine_, 10s);
  }

  std::string output_of(const std::string& command) {
    auto rx = terminal::request_remote_exec(*engine_, command);
    must(rx.has_value(), "exec sent");
    std::optional<terminal::ExecReplyOutcome> got;
    must(terminal::testing::pump_until(
             *engine_, [&] { return (got = terminal::testing::poll_exec_reply(*rx)).has_value(); }, 120s),
         "exec reply");
    const auto* out = std::get_if<terminal::ExecOutput>(&*got);
    must(out != nullptr, "exec output");
    return out->bytes;
  }

  // `runs` of the command, with what they cost the server each.
  Cost cost_of(const std::string& command, int runs, std::size_t& output_bytes) {
    return cost_of([&] { return output_of(command).size(); }, runs, output_bytes);
  }
  // `runs` of `run` (which gives the bytes of output it read), with what they cost the server each.
  Cost cost_of(const std::function<std::size_t()>& run, int runs, std::size_t& output_bytes) {
    const double cpu0 = server_cpu_ms(server_.pid()), bytes0 = server_bytes_sent(server_.port());
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) output_bytes = run();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return {(server_cpu_ms(server_.pid()) - cpu0) / runs, (server_bytes_sent(server_.port()) - bytes0) / runs,
            wall / runs};
  }

 private:
  testsupport::SshdServer server_;
  ssh::testing::PeerWorld world_;
  std::unique_ptr<terminal::TerminalEngine> engine_;
};

// A user's first open of the processes panel: the list, then the command lines of the
// processes whose names repeat, as many as the panel asks for at once.
std::size_t first_processes_refresh(Host& host) {
  terminal::ExecOutput list{host.output_of(processes::process_script())};
  const auto read = processes::read_processes(list, {}, 1, std::time(nullptr));
  const auto* reading = std::get_if<processes::ProcessReading>(&read);
  must(reading && reading->snapshot, "processes listed");
  std::vector<std::uint32_t> pids;
  for (const auto& key : processes::repeated_name_keys(*reading->snapshot))
    if (pids.size() < processes::kCommandLinesAtOnce) pids.push_back(key.pid);
  const std::string lines = host.output_of(processes::command_lines_command(pids));
  must(processes::read_command_lines(lines).size() * 2 > pids.size(), "command lines read");
  return list.bytes.size() + lines.size();
}

void compare(Host& host, const char* name, const std::function<std::size_t()>& ours, const char* peer_name,
             const std::string& peer, int rounds, int runs, double cpu_goal = 0, double bytes_goal = 0) {
  // A first run of each warms the page cache and the host's lookups.
  ours();
  host.output_of(peer);
  std::vector<double> cpu_ratios, byte_ratios, our_cpu, their_cpu, our_bytes, their_bytes;
  std::size_t our_out = 0, their_out = 0;
  for (int round = 0; round < rounds; ++round) {
    const Cost theirs = host.cost_of(peer, runs, their_out);
    const Cost mine = host.cost_of(ours, runs, our_out);
    cpu_ratios.push_back(mine.cpu_ms / std::max(theirs.cpu_ms, 0.01));
    byte_ratios.push_back(mine.bytes / std::max(theirs.bytes, 1.0));
    our_cpu.push_back(mine.cpu_ms);
    their_cpu.push_back(theirs.cpu_ms);
    our_bytes.push_back(mine.bytes);
    their_bytes.push_back(theirs.bytes);
  }
  const double cpu = median(cpu_ratios), bytes = median(byte_ratios);
  std::printf("%-28s %7.1f ms CPU %8.0f bytes sent  (%zu bytes of output)\n", peer_name, median(their_cpu),
              median(their_bytes), their_out);
  std::printf("%-28s %7.1f ms CPU %8.0f bytes sent  (%zu bytes of output)\n", name, median(our_cpu), median(our_bytes),
              our_out);
  if (cpu_goal <= 0) {
    std::printf("%-28s CPU %.2fx, bytes %.2fx\n", "  ratio, median of rounds", cpu, bytes);
    return;
  }
  std::printf("%-28s CPU %.2fx (goal %.2fx: %s), bytes %.2fx (goal %.2fx: %s)\n", "  ratio, median of rounds", cpu,
              cpu_goal, cpu <= cpu_goal ? "met" : "NOT met", bytes, bytes_goal,
              bytes <= bytes_goal ? "met" : "NOT met");
}

// A command's cost alone, to tell what of a listing is its tool's own.
void cost_alone(Host& host, const char* name, const std::string& command, int rounds, int runs) {
  host.output_of(command);
  std::vector<double> cpu, bytes;
  std::size_t out = 0;
  for (int round = 0; round < rounds; ++round) {
    const Cost c = host.cost_of(command, runs, out);
    cpu.push_back(c.cpu_ms);
    bytes.push_back(c.bytes);
  }
  std::printf("%-28s %7.1f ms CPU %8.0f bytes sent  (%zu bytes of output)\n", name, median(cpu), median(bytes), out);
}

// A Docker engine with a small project's worth of objects; a later refresh (the lists
// alone) beside the four listings by hand, and the first refresh, with the versions, apart.
void compare_docker(int rounds, int runs) {
  testsupport::DockerEngine engine;
  if (engine.unavailable()) {
    std::printf("docker: no engine here (%s)\n", engine.unavailable()->c_str());
    return;
  }
  engine.import_busybox("tbox:1");
  for (int i = 0; i < 3; ++i) {
    engine.must({"volume", "create", "data" + std::to_string(i)});
    engine.must({"network", "create", "net" + std::to_string(i)});
  }
  for (int i = 0; i < 10; ++i)
    engine.must({"create", "--name", "c" + std::to_string(i), "--network", "net" + std::to_string(i % 3), "-v",
                 "data" + std::to_string(i % 3) + ":/data", "tbox:1", "sleep", "1000"});
  const docker::testing::DockerLogin login({}, engine.host());
  Host host(login.options());
  const std::string by_hand =
      "docker ps -a --no-trunc --format '{{json .}}'; docker volume ls --format '{{json .}}'; docker images --format "
      "'{{json .}}'; docker network ls --no-trunc --format '{{json .}}'";
  host.output_of(by_hand);
  host.output_of(docker::lists_command());
  std::vector<double> wall_ratios, cpu_ratios, ours, theirs, first;
  std::size_t out = 0;
  for (int round = 0; round < rounds; ++round) {
    const Cost hand = host.cost_of(by_hand, runs, out);
    const Cost later = host.cost_of(docker::lists_command(), runs, out);
    wall_ratios.push_back(later.wall_ms / hand.wall_ms);
    cpu_ratios.push_back(later.cpu_ms / std::max(hand.cpu_ms, 0.01));
    ours.push_back(later.wall_ms);
    theirs.push_back(hand.wall_ms);
    first.push_back(host.cost_of(docker::listing_command(), runs, out).wall_ms);
  }
  const double wall = median(wall_ratios);
  std::printf("%-28s %7.1f ms a run\n", "the four listings by hand", median(theirs));
  std::printf("%-28s %7.1f ms a run  %.2fx (goal 1.10x: %s), sshd CPU %.2fx\n", "docker refresh", median(ours), wall,
              wall <= 1.1 ? "met" : "NOT met", median(cpu_ratios));
  std::printf("%-28s %7.1f ms a run  (a session's first, with the versions)\n", "  first refresh", median(first));
}

int option(int& argc, char** argv, std::string_view name, int fallback) {
  const auto value = bench::take_option(argc, argv, name);
  return value ? std::stoi(*value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = option(argc, argv, "--rounds=", 5);
  const int runs = option(argc, argv, "--runs=", 20);
  std::vector<std::unique_ptr<testsupport::ChildProcess>> sleepers;
  for (int i = 0; i < kSleepers; ++i)
    sleepers.push_back(std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{"sleep", "3600"}));
  const auto sockets = open_pairs();
  std::this_thread::sleep_for(300ms);
  std::size_t processes = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc"))
    processes += e.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
  std::printf("%zu processes and %zu sockets of ours on the host, %d rounds of %d runs a side\n", processes,
              sockets.size(), rounds, runs);

  Host host;
  compare(
      host, "processes refresh", [&] { return host.output_of(processes::process_script()).size(); }, "ps aux", "ps aux",
      rounds, runs, 1.5, 1.2);
  compare(
      host, "  with its command lines", [&] { return first_processes_refresh(host); }, "ps aux", "ps aux", rounds, runs,
      1.5, 1.2);
  compare(
      host, "sockets refresh", [&] { return host.output_of(netstat::socket_listing_command()).size(); }, "ss -tanp",
      "ss -tanp", rounds, runs);
  cost_alone(host, "  its ss -tuanpe alone", "ss -tuanpe", rounds, runs);
  for (const int fd : sockets) ::close(fd);
  compare_docker(rounds, std::max(runs / 4, 1));
  return 0;
}
