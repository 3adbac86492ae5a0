// A refresh of the connections panel with about 5,000 real sockets on the host (2,000
// loopback TCP pairs with their listener and 1,000 bound UDP sockets, all this process's
// own): the listing command run on a terminal's connection to a loopback sshd, parsed,
// filtered and painted to the panel's first screen, beside OpenSSH's client running the
// same command over a master connection (`ssh -S`), so that neither side pays a
// handshake. The refresh is also taken apart: the command's round trip polled at once
// (the panel looks every 50 ms), the parse, a filter, and the first screen. In the same
// run, 12,000 /proc lines and 3,000 ss lines of the listing's own form are parsed. Each
// figure is the median of five runs.
#include "terminal/qt/terminal_view.h"

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench/event_pump.h"
#include "bench/openssh_master.h"
#include "bench/scratch.h"
#include "i18n/i18n.h"
#include "netstat/model.h"
#include "netstat/testing/apply_result.h"
#include "netstat/netstat_panel.h"
#include "netstat/socket_rows.h"
#include "netstat/testing/apply_result.h"
#include "tool_panel/terminal_port.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "app/assets/asset_source.h"
#include "netstat/testing/file_panel_result.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::ms_since;
using bench::pump_until;

constexpr int kPairs = 2000, kUdp = 1000, kRuns = 5, kWarmRuns = 10;
constexpr int kPanelWidth = 360, kPanelHeight = 700;
const app::TabRef kTab{app::TabKind::RemoteTerminal, 1};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The sockets stay open for the whole run: they are what the host lists.
std::vector<int> open_sockets() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t want = 2 * kPairs + kUdp + 1000;
  if (limit.rlim_cur < want) {
    limit.rlim_cur = std::min(want, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> fds;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  auto any = loopback(0);
  bench::must(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0, "bind listener");
  bench::must(::listen(listener, 4096) == 0, "listen");
  socklen_t length = sizeof any;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length);
  fds.push_back(listener);
  for (int i = 0; i < kPairs; ++i) {
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    bench::must(client >= 0, "socket (raise ulimit -n)");
    bench::must(::connect(client, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0, "connect");
    const int served = ::accept(listener, nullptr, nullptr);
    bench::must(served >= 0, "accept");
    fds.push_back(client);
    fds.push_back(served);
  }
  for (int i = 0; i < kUdp; ++i) {
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    auto a = loopback(0);
    bench::must(udp >= 0 && ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind udp");
    fds.push_back(udp);
  }
  return fds;
}

// The listing's /proc form: four tables of 3,000 lines as its awk prints them
// (local, remote, state, uid, inode), with the counts of each.
std::string proc_fixture() {
  std::string text = "@@uid\n0\n@@users\n0 root\n1000 alice\n";
  const char* tables[] = {"tcp", "tcp6", "udp", "udp6"};
  for (const char* table : tables) {
    text += std::string("@@") + table + "\n";
    const bool six = std::string_view(table).ends_with('6');
    const bool udp = std::string_view(table).starts_with("udp");
    for (int i = 0; i < int(netstat::kSocketLimit); ++i) {
      char line[160];
      // 127.0.0.1 and ::ffff:127.0.0.1 as the kernel prints them, in its own byte order.
      const char* ip = six ? "0000000000000000FFFF00000100007F" : "0100007F";
      const char* state = udp ? (i % 2 ? "07" : "01") : (i % 10 == 0 ? "0A" : i % 10 == 1 ? "06" : "01");
      std::snprintf(line, sizeof line, "%s:%04X %s:%04X %s %d %d\n", ip, 20000 + i, ip, i % 10 == 0 ? 0 : 8080, state,
                    i % 3 ? 0 : 1000, 100000 + i);
      text += line;
    }
  }
  text += "@@counts\n";
  for (const char* table : tables) text += std::string("3000 ") + table + " 01\n";
  return text;
}

// The listing's ss form: 3,000 lines with processes and the extended fields.
std::string ss_fixture() {
  std::string text = "@@uid\n0\n@@users\n0 root\n1000 alice\n@@ss\n";
  for (int i = 0; i < int(netstat::kSocketLimit); ++i) {
    char line[256];
    if (i % 10 == 0)
      std::snprintf(line, sizeof line,
                    "tcp LISTEN 0 4096 127.0.0.1:%d 0.0.0.0:* users:((\"server\",pid=%d,fd=%d)) ino:%d sk:%x "
                    "cgroup:/system.slice/server.service <->\n",
                    20000 + i, 4000 + i % 50, 3 + i, 100000 + i, 0x1000 + i);
    else if (i % 10 == 1)
      std::snprintf(line, sizeof line,
                    "udp UNCONN 0 0 0.0.0.0:%d 0.0.0.0:* users:((\"dns\",pid=%d,fd=%d)) uid:1000 "
                    "ino:%d sk:%x cgroup:/user.slice <->\n",
                    30000 + i, 5000 + i % 20, 3 + i, 200000 + i, 0x2000 + i);
    else
      std::snprintf(line, sizeof line,
                    "tcp ESTAB 0 0 127.0.0.1:%d 127.0.0.1:%d users:((\"client\",pid=%d,fd=%d),(\"client\",pid=%d,"
                    "fd=%d)) timer:(keepalive,9min,0) uid:1000 ino:%d sk:%x cgroup:/user.slice <->\n",
                    40000 + i, 20000 + i / 10 * 10, 6000 + i % 30, 3 + i, 7000 + i % 30, 3 + i, 300000 + i, 0x3000 + i);
    text += line;
  }
  text += "@@counts\n270 tcp LISTEN\n300 udp UNCONN\n2430 tcp ESTAB\n";
  return text;
}

struct ParseTime {
  double ms = 0;
  double cpu_ms = 0;  // this thread's, apart from any wait for a core
};

ParseTime parse_time(const std::string& text, std::size_t& sockets) {
  const auto t0 = Clock::now();
  const double cpu0 = bench::thread_cpu_ms();
  auto listing = netstat::parse_socket_listing(text);
  const ParseTime took{ms_since(t0), bench::thread_cpu_ms() - cpu0};
  auto* snapshot = std::get_if<netstat::SocketSnapshot>(&listing);
  bench::must(snapshot != nullptr, "fixture parsed");
  sockets = snapshot->sockets.size();
  return took;
}

// The first parses of a fresh process also pay for growing the heap, which a running
// program has long done: the first is shown apart, the median is of five after ten more.
void print_fixture(const char* name, const std::string& text) {
  std::size_t sockets = 0;
  const double first = parse_time(text, sockets).ms;
  for (int i = 0; i < kWarmRuns; ++i) parse_time(text, sockets);
  std::vector<double> times, cpu;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = parse_time(text, sockets);
    times.push_back(t.ms);
    cpu.push_back(t.cpu_ms);
  }
  const double ms = median(times);
  std::printf("%-36s %9.2f ms  %zu sockets, %s one 16 ms frame (CPU %.2f ms, first %.2f ms)\n", name, ms, sockets,
              ms <= 16 ? "within" : "OVER", median(cpu), first);
}

double paint_ms(QWidget& panel) {
  const auto t0 = Clock::now();
  QPixmap frame(panel.size());
  panel.render(&frame);
  return ms_since(t0);
}

std::size_t lines_of(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  // --parse-only: the fixtures alone, many times, for a profiler.
  const bool parse_only = bench::take_option(argc, argv, "--parse-only").has_value();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  korvane::app::assets::install_assets();
  i18n::set_locale("en");

  for (int round = 0; round < (parse_only ? 20 : 1); ++round) {
    print_fixture("parse 12,000 /proc lines", proc_fixture());
    print_fixture("parse 3,000 ss lines", ss_fixture());
  }
  if (parse_only) return 0;

  const auto sockets = open_sockets();
  std::this_thread::sleep_for(300ms);
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  const std::string command = netstat::socket_listing_command();
  const bench::OpenSshMaster master(server, world.known_hosts(),
                                    bench::scratch_folder("korvane-netstat-bench") / "master");
  const auto client = master.client(command);

  terminal::TerminalView view(std::make_shared<ssh_terminal::SshTransportFactory>(
                                  world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)),
                              terminal::TerminalViewOptions{}, nullptr);
  bench::Passes passes;
  bench::must(pump_until([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, passes),
              "terminal running");
  netstat::NetstatPanel panel;
  panel.resize(kPanelWidth, kPanelHeight);
  panel.show();
  panel.follow({tool_panel::PanelTarget{tool_panel::terminal_port(view), kTab}, true, std::nullopt});
  bench::must(pump_until([&] { return !netstat::testing::refreshing(panel); }, passes, 2min), "first listing");
  bench::must(panel.current_record() && panel.current_record()->snapshot, "first listing shown");

  // Each run theirs, then the whole refresh as a user meets it: the panel's own loop, to
  // the painted frame. Taking turns keeps both under the same load of the host.
  passes = {};
  std::vector<double> theirs, refreshes;
  std::size_t their_lines = 0, their_bytes = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    const auto r = testsupport::run(client, 2min);
    theirs.push_back(ms_since(t0));
    bench::must(r.exit_code == 0, "ssh -S running the listing");
    their_lines = lines_of(r.output);
    their_bytes = r.output.size();

    const auto before = panel.current_record()->snapshot;
    t0 = Clock::now();
    panel.refresh_netstat_panel();
    bench::must(pump_until([&] { return !netstat::testing::refreshing(panel); }, passes, 2min), "refresh");
    bench::must(panel.current_record()->snapshot != before, "a new listing");
    paint_ms(panel);
    refreshes.push_back(ms_since(t0));
  }
  const double ssh_ms = median(theirs);
  std::printf("%-36s %9.1f ms  %zu lines, %zu bytes (%zu sockets open here)\n", "ssh -S, the same command", ssh_ms,
              their_lines, their_bytes, sockets.size());
  const double refresh_ms = median(refreshes);
  const auto& shown = *panel.current_record()->snapshot;
  std::printf("%-36s %9.1f ms  %.2fx ssh -S (goal 1.2x: %s)  %zu listed of %llu%s\n", "refresh to the first screen",
              refresh_ms, refresh_ms / ssh_ms, refresh_ms <= 1.2 * ssh_ms ? "met" : "NOT met", shown.sockets.size(),
              static_cast<unsigned long long>(shown.total), shown.truncated ? ", marked short" : "");
  std::printf("%-36s %9.1f ms  (%.1f ms of it working)\n", "  its longest UI stall", passes.worst_ms,
              passes.worst_cpu_ms);

  // Apart: the round trip looked at without the panel's 50 ms wait, then each step on
  // the reply it gave.
  std::vector<double> trips, parses, filters, screens;
  std::size_t our_bytes = 0;
  bool cut = false;
  const netstat::SocketFilter filter{"127.0.0.1", netstat::ProtocolFilter::Tcp, netstat::StateFilter::Established};
  std::size_t matched = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    auto rx = terminal::request_remote_exec(view.engine(), command);
    bench::must(rx.has_value(), "exec sent");
    std::optional<terminal::ExecReplyOutcome> reply;
    bench::must(pump_until([&] { return (reply = terminal::testing::poll_exec_reply(*rx)).has_value(); }, passes, 2min),
                "exec reply");
    trips.push_back(ms_since(t0));
    const auto* output = std::get_if<terminal::ExecOutput>(&*reply);
    if (const auto* error = std::get_if<terminal::exec_outcome::Error>(&*reply))
      std::fprintf(stderr, "exec failed: %s\n", error->text.c_str());
    bench::must(output != nullptr, "exec output");
    our_bytes = output->bytes.size();
    cut = output->cut;

    netstat::TerminalSockets record;
    t0 = Clock::now();
    netstat::apply_socket_result(record, *reply);
    parses.push_back(ms_since(t0));
    bench::must(record.snapshot != nullptr, "parsed");

    t0 = Clock::now();
    matched = netstat::matching_sockets(*record.snapshot, filter, [](netstat::SocketState s) {
                return netstat::socket_state_label(s).toStdString();
              }).size();
    filters.push_back(ms_since(t0));

    t0 = Clock::now();
    netstat::testing::file_result(panel, kTab, *reply);
    paint_ms(panel);
    screens.push_back(ms_since(t0));
  }
  std::printf("%-36s %9.1f ms  %.2fx ssh -S  %zu bytes%s\n", "  round trip, polled at once", median(trips),
              median(trips) / ssh_ms, our_bytes, cut ? " (cut at the transport's limit)" : "");
  std::printf("%-36s %9.2f ms\n", "  parse (the reply's snapshot)", median(parses));
  std::printf("%-36s %9.2f ms  %zu match\n", "  filter tcp established 127.0.0.1", median(filters), matched);
  std::printf("%-36s %9.2f ms\n", "  file it and paint the first screen", median(screens));

  view.engine().begin_closing();
  korvane::terminal::testing::wait_session_threads(view.engine(), 10s);
  for (const int fd : sockets) ::close(fd);
  std::filesystem::remove_all(bench::scratch_folder("korvane-netstat-bench"));
  return 0;
}
