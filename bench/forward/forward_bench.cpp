// Port forwarding on a loopback sshd: bulk bytes through a local forward (a target that
// writes N bytes to each connection, read by socat), and many short HTTP requests
// through a dynamic forward (curl --parallel, 50 at once, through SOCKS5), each beside
// OpenSSH's `ssh -N -L` / `ssh -N -D` in the same run with the same cipher. Prints
// rates and CPU seconds of each forwarder, best of the rounds, the user and system
// parts of the bulk CPU, and the ratios to the peer's as the median of the rounds' own
// (each round runs both, one after the other).
//
//   forward_bench [--mib=N] [--requests=N] [--rounds=N]   1024 MiB, 1000 requests, 5 rounds
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/figures.h"
#include "forward/testing/managed_run.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "terminal/shell_command.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Four forwarders run in turn in each round: ours and the peer's for bulk bytes, then ours and the
// peer's for HTTP. Each lives in its own block in main, so it is torn down before the next one
// starts. timed runs a client against the forwarder's port and turns a clock and two CPU samples
// into a Round, which goes into one of four vectors. Equal indices in those vectors mean the same
// round, and median_ratio relies on that. The tables are printed only after the last round, so a
// failure on the way returns 1 without any figures.
constexpr const char* kCipher = "aes256-gcm@openssh.com";
constexpr int kDefaultRounds = 5;

using bench::Figures;

// User and system CPU seconds of a forwarder: where the two forwarders differ shows in
// which of the two grows.
struct CpuSplit {
  double user = 0;
  double system = 0;
  double total() const { return user + system; }
};

// Another process so far, from its own /proc.
CpuSplit process_cpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The second field of a stat line is the command name in parentheses, which may itself hold
  // spaces or a parenthesis, so splitting starts after the last one. From "4242 (ssh) S 1 ..."
  // this leaves "S 1 ...", and the first word read is field 3.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // i is the field's number in the stat line, counted from 1. Fields 14 and 15 are the user and
  // system time in clock ticks, so the words before them are read and dropped.
  for (int i = 3; i <= 15; ++i) {
    rest >> field;
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // At 100 ticks a second, 250 ticks become 2.5 s, and nothing finer than 0.01 s can be seen.
  const double tick = double(::sysconf(_SC_CLK_TCK));
  return {double(utime) / tick, double(stime) / tick};
}

// This process so far.
CpuSplit self_cpu() {
  // RUSAGE_SELF counts all threads of this process but not its children, so the client that timed
  // starts is not charged to our forwarder.
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
          double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

// figures.cpu is the total of split; the split is kept beside it for split_row alone.
struct Round {
  Figures figures;
  CpuSplit split;
};

// Times `client` (a shell line) with `cpu` sampling the forwarder's CPU around it.
template <class Cpu>
std::optional<Round> timed(const std::string& client, Cpu cpu) {
  // The CPU samples lie just outside the clocked span, so the time spent taking them does not
  // lengthen the measured seconds. cpu is called twice, and the process it reads has to live until
  // the second call.
  const CpuSplit cpu_start = cpu();
  const auto start = Clock::now();
  auto r = testsupport::run({"sh", "-c", client}, std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A client that broke off early would look fast, so its round yields no figures and main gives
  // up.
  if (r.exit_code != 0) {
    std::fprintf(stderr, "client failed (%d): %s\n", r.exit_code, r.output.c_str());
    return std::nullopt;
  }
  const CpuSplit cpu_end = cpu();
  const CpuSplit used{cpu_end.user - cpu_start.user, cpu_end.system - cpu_start.system};
  return Round{{seconds, used.total()}, used};
}

// Our forward, running until the object goes.
struct OurForward {
  OurForward(const testsupport::SshdServer& server, const ssh::testing::PeerWorld& world, hosts::ForwardKind kind,
             std::uint16_t listen, std::uint16_t target) {
    forward::ForwardRun run;
    run.context = world.context;
    run.plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
    run.kind = kind;
    run.bind_host = "127.0.0.1";
    run.bind_port = listen;
    // Only a local forward has a fixed target. With a dynamic one the SOCKS client names the
    // target for each connection, and main passes 0 as the port.
    if (kind == hosts::ForwardKind::Local) {
      run.target_host = "127.0.0.1";
      run.target_port = target;
    }
    run.delays = std::make_shared<const forward::Delays>();
    run_.emplace(std::move(run));
    // Walks the run's events by index from the first one. Events other than Running and Failed are
    // passed over, and each wait gets a new 20 s deadline. Only Running sets the flag; after a
    // failure or a timeout it stays false and main returns 1.
    for (std::size_t i = 0;; ++i) {
      auto e = run_->event(i, Clock::now() + 20s);
      if (!e) break;
      if (std::holds_alternative<forward::event::Running>(*e)) {
        running = true;
        break;
      }
      if (auto* f = std::get_if<forward::event::Failed>(&*e)) {
        std::fprintf(stderr, "forward failed: %s\n", f->reason.shown().c_str());
        break;
      }
    }
  }
  ~OurForward() {
    if (run_) run_->stop(5s);
  }
  std::optional<forward::testing::ManagedRun> run_;  // started by the manager, as the window starts one
  bool running = false;
};

// OpenSSH's client forwarding until the object goes.
struct TheirForward {
  TheirForward(const testsupport::SshdServer& server, const std::filesystem::path& known, const std::string& spec,
               std::uint16_t listen)
      : process({"ssh",
                 "-N",
                 "-F",
                 "/dev/null",
                 "-c",
                 kCipher,
                 "-o",
                 "BatchMode=yes",
                 "-o",
                 "IdentitiesOnly=yes",
                 "-i",
                 server.client_key().string(),
                 "-o",
                 "UserKnownHostsFile=" + known.string(),
                 "-o",
                 "StrictHostKeyChecking=yes",
                 "-o",
                 "ExitOnForwardFailure=yes",
                 spec,
                 "-p",
                 std::to_string(server.port()),
                 server.user() + "@127.0.0.1"}) {
    // ssh opens its -L or -D listener only after it has logged in, so an open port means the
    // tunnel is ready and the login stays out of the measured time.
    running = testsupport::wait_for_port(listen, 20s);
  }
  testsupport::ChildProcess process;
  bool running = false;
};

using bench::best;

void bulk_row(const char* name, const Figures& f, std::size_t bytes) {
  // Decimal units, while the size is given in MiB: 1024 MiB is 1.074 GB, so a read of 2 s shows as
  // 536.9 MB/s, and 0.5 s of CPU as 0.47 s/GB.
  const double gb = double(bytes) / 1e9;
  std::printf("  %-36s %8.1f MB/s  %6.2f s CPU/GB\n", name, gb * 1e3 / f.seconds, f.cpu / gb);
}

// Keeps the order of the rounds, since median_ratio pairs the two sides by index.
std::vector<Figures> figures_of(const std::vector<Round>& rounds) {
  std::vector<Figures> all;
  for (const Round& r : rounds) all.push_back(r.figures);
  return all;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: of 1, 2, 3 and 4 it returns 3. The list must not be empty, which main ensures
// by running at least one round.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The user and system halves of a forwarder's CPU per GB: taking the stream off the
// socket in small reads shows as system time.
void split_row(const char* name, const std::vector<Round>& rounds, std::size_t bytes) {
  const double gb = double(bytes) / 1e9;
  std::vector<double> user, system;
  for (const Round& r : rounds) {
    user.push_back(r.split.user / gb);
    system.push_back(r.split.system / gb);
  }
  // The two medians are taken separately and may come from different rounds, so their sum need not
  // be the total of any one round.
  std::printf("  %-36s user %.2f s/GB, system %.2f s/GB\n", name, median_of(user), median_of(system));
}

void requests_row(const char* name, const Figures& f, int requests) {
  // The rate is per second, but the CPU figure is for the whole batch of requests.
  std::printf("  %-36s %8.0f requests/s  %6.2f s CPU\n", name, requests / f.seconds, f.cpu);
}

// Divides round by round before taking the median, so that load on the machine which slows both
// sides of a round largely cancels out. With ours at 2.0, 2.2 and 3.0 s and theirs at 2.0, 2.0 and
// 4.0 s the ratios are 1.0, 1.1 and 0.75, and the result is 1.0. The floor of 1e-6 prevents a
// division by zero when the peer used less than one clock tick.
double median_ratio(const std::vector<Figures>& ours, const std::vector<Figures>& theirs, double Figures::*field) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
    ratios.push_back(ours[i].*field / std::max(theirs[i].*field, 1e-6));
  return median_of(std::move(ratios));
}

void ratio_row(const char* peer, const std::vector<Figures>& ours, const std::vector<Figures>& theirs) {
  const double time = median_ratio(ours, theirs, &Figures::seconds);
  const double cpu = median_ratio(ours, theirs, &Figures::cpu);
  // The goals are checked on the unrounded ratios, so 1.004 prints as 1.00x and still reads NOT
  // met. The verdict is text only; the exit code does not depend on it.
  std::printf("  %-36s time %.2fx (goal 1.00x: %s), CPU %.2fx (goal 1.15x: %s)\n", peer, time,
              time <= 1.0 ? "met" : "NOT met", cpu, cpu <= 1.15 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 1024;
  int requests = 1000;
  int rounds = kDefaultRounds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The substr offsets are the lengths of the prefixes. A value of 0 is raised to 1, which keeps
    // the divisions by size and the medians defined.
    if (a.starts_with("--mib=")) mib = std::max<std::size_t>(1, std::stoull(a.substr(6)));
    if (a.starts_with("--requests=")) requests = std::max(1, std::stoi(a.substr(11)));
    if (a.starts_with("--rounds=")) rounds = std::max(1, std::stoi(a.substr(9)));
  }
  i18n::set_current_locale_value(i18n::Locale::En);
  const std::size_t bytes = mib << 20;
  // The server offers this one cipher, so our forwarder, which is given none here, has to agree on
  // the same one that the peer gets with -c.
  testsupport::SshdServer server{testsupport::SshdOptions{.extra_config = {std::string("Ciphers ") + kCipher}}};
  ssh::testing::PeerWorld world;
  world.trust(server);

  const std::uint16_t source_port = testsupport::free_loopback_port();
  // fork serves each connection from a child of its own, so one source lasts for all rounds. head
  // ends after the given number of bytes, which closes the connection and lets the reading client
  // finish.
  testsupport::ChildProcess source({"socat",
                                    "TCP-LISTEN:" + std::to_string(source_port) + ",bind=127.0.0.1,reuseaddr,fork",
                                    "SYSTEM:head -c " + std::to_string(bytes) + " /dev/zero"});
  testsupport::TempDir site("korvane-bench-site");
  std::ofstream(site.path() / "small") << std::string(2048, 'x');
  const std::uint16_t http_port = testsupport::free_loopback_port();
  testsupport::ChildProcess http({"python3", "-m", "http.server", std::to_string(http_port), "--bind", "127.0.0.1",
                                  "--directory", site.path().string()});
  // Both targets must be listening before the first round, or the first client would find nothing
  // behind the forward.
  if (!testsupport::wait_for_port(source_port) || !testsupport::wait_for_port(http_port)) return 1;
  const auto urls = site.path() / "urls";
  {
    // The inner block closes the stream, so the whole list is on disk before curl reads it.
    std::ofstream list(urls);
    for (int i = 0; i < requests; ++i)
      list << "url = \"http://127.0.0.1:" << http_port << "/small\"\noutput = \"/dev/null\"\n";
  }

  // -u copies one way only and exits at the end of the stream, so the client's run time covers the
  // transfer to its last byte.
  auto read_through = [&](std::uint16_t port) {
    return "socat -u TCP:127.0.0.1:" + std::to_string(port) + " OPEN:/dev/null";
  };
  auto fetch_through = [&](std::uint16_t port) {
    return "curl -sS --fail --parallel --parallel-max 50 --socks5-hostname 127.0.0.1:" + std::to_string(port) + " -K " +
           terminal::shell_quote(urls.string());
  };
  std::vector<Round> our_bulk, their_bulk, our_http, their_http;
  for (int round = 0; round < rounds; ++round) {
    {
      const std::uint16_t listen = testsupport::free_loopback_port();
      OurForward ours(server, world, hosts::ForwardKind::Local, listen, source_port);
      if (!ours.running) return 1;
      auto f = timed(read_through(listen), self_cpu);
      if (!f) return 1;
      our_bulk.push_back(*f);
    }
    {
      const std::uint16_t listen = testsupport::free_loopback_port();
      TheirForward theirs(server, world.known_hosts(),
                          "-L127.0.0.1:" + std::to_string(listen) + ":127.0.0.1:" + std::to_string(source_port),
                          listen);
      if (!theirs.running) return 1;
      // The peer is a separate process, so its CPU is read by pid; theirs stays in scope until
      // both samples are taken.
      auto f = timed(read_through(listen), [&] { return process_cpu(theirs.process.pid()); });
      if (!f) return 1;
      their_bulk.push_back(*f);
    }
    {
      const std::uint16_t listen = testsupport::free_loopback_port();
      OurForward ours(server, world, hosts::ForwardKind::Dynamic, listen, 0);
      if (!ours.running) return 1;
      auto f = timed(fetch_through(listen), self_cpu);
      if (!f) return 1;
      our_http.push_back(*f);
    }
    {
      const std::uint16_t listen = testsupport::free_loopback_port();
      TheirForward theirs(server, world.known_hosts(), "-D127.0.0.1:" + std::to_string(listen), listen);
      if (!theirs.running) return 1;
      auto f = timed(fetch_through(listen), [&] { return process_cpu(theirs.process.pid()); });
      if (!f) return 1;
      their_http.push_back(*f);
    }
  }
  // The rate rows show the best round and the ratio rows a median, so dividing one printed rate by
  // the other need not give the printed ratio.
  std::printf("%zu MiB through a local forward, best of %d, cipher %s:\n", mib, rounds, kCipher);
  bulk_row("korvane -L", best(figures_of(our_bulk)), bytes);
  bulk_row("ssh -N -L", best(figures_of(their_bulk)), bytes);
  split_row("korvane -L, median of rounds", our_bulk, bytes);
  split_row("ssh -N -L, median of rounds", their_bulk, bytes);
  ratio_row("to ssh -L, median of rounds", figures_of(our_bulk), figures_of(their_bulk));
  std::printf("%d HTTP requests, 50 at once, through SOCKS5, best of %d:\n", requests, rounds);
  requests_row("korvane -D", best(figures_of(our_http)), requests);
  requests_row("ssh -N -D", best(figures_of(their_http)), requests);
  ratio_row("to ssh -D, median of rounds", figures_of(our_http), figures_of(their_http));
  return 0;
}
