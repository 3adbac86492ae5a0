// The socket listing through our SSH transport on a loopback sshd, under dash, bash and
// busybox (its sh and awk), with real ss and with the /proc tables alone, against
// sockets this test opens itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "i18n/lookup.h"
#include "netstat/model.h"
#include "netstat/testing/apply_result.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "tool_panel/testing/ssh_host.h"

namespace korvane::netstat {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using tool_panel::testing::SshHost;

void link_program(const fs::path& dir, const std::string& name, const std::string& program) {
  fs::create_symlink(*testsupport::find_program(program), dir / name);
}

// A PATH folder of links: the shell under test as sh, and either the whole system after
// it or only what the /proc form needs (no ss).
testsupport::SshdOptions session_path(const fs::path& dir, const std::string& shell, bool only_links) {
  fs::create_directories(dir);
  link_program(dir, "sh", shell);
  if (shell == "busybox") link_program(dir, "awk", "busybox");
  if (only_links)
    for (const char* tool : {"id", "awk", "cat", "uname"})
      if (!fs::exists(dir / tool)) link_program(dir, tool, tool);
  testsupport::SshdOptions options;
  // The script appends /usr/sbin and /sbin itself; the /proc form must not find ss there,
  // so that run's PATH reaches the links alone and the script is started by our sh.
  const std::string path = only_links ? dir.string() : dir.string() + ":/usr/bin:/bin";
  options.extra_config.push_back("SetEnv PATH=" + path);
  return options;
}

const SocketRecord* find(const SocketSnapshot& s, SocketProtocol protocol, const std::string& local,
                         std::optional<SocketState> state = std::nullopt) {
  for (const auto& r : s.sockets)
    if (r.protocol == protocol && r.local == local && (!state || r.state == *state)) return &r;
  return nullptr;
}

bool has_process(const SocketRecord& r, pid_t pid) {
  for (const auto& p : r.processes)
    if (p.pid == static_cast<std::uint32_t>(pid)) return true;
  return false;
}

// Waits until the kernel's table holds `lines` lines naming the port, local or remote.
bool wait_in_table(const char* table, std::uint16_t port, int lines = 1) {
  char needle[8];
  std::snprintf(needle, sizeof needle, ":%04X ", port);
  return testsupport::wait_until(
      [&] {
        std::ifstream in(std::string("/proc/net/") + table);
        int found = 0;
        for (std::string line; std::getline(in, line);) found += line.find(needle) != std::string::npos;
        return found >= lines;
      },
      10s, 50ms);
}

struct Sockets {
  Sockets()
      : tcp_port(testsupport::free_loopback_port()),
        tcp6_port(testsupport::free_loopback_port()),
        udp_port(testsupport::free_loopback_port()),
        tcp4({"socat", "TCP4-LISTEN:" + std::to_string(tcp_port) + ",bind=127.0.0.1,reuseaddr,fork", "EXEC:cat"}),
        tcp6({"socat", "TCP6-LISTEN:" + std::to_string(tcp6_port) + ",bind=[::1],reuseaddr", "EXEC:cat"}),
        udp({"socat", "-u", "UDP4-RECV:" + std::to_string(udp_port) + ",bind=127.0.0.1", "OPEN:/dev/null"}) {
    // On a loaded machine socat may take longer than any fixed pause to listen or connect.
    EXPECT_TRUE(wait_in_table("tcp", tcp_port) && wait_in_table("tcp6", tcp6_port) && wait_in_table("udp", udp_port));
    client = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"socat", "-u", "EXEC:sleep 600", "TCP4:127.0.0.1:" + std::to_string(tcp_port)});
    // The listener, the accepted end and the client's end.
    EXPECT_TRUE(wait_in_table("tcp", tcp_port, 3));
  }
  std::uint16_t tcp_port, tcp6_port, udp_port;
  testsupport::ChildProcess tcp4, tcp6, udp;
  std::unique_ptr<testsupport::ChildProcess> client;
};

class SocketListingShells : public ::testing::TestWithParam<const char*> {};

TEST_P(SocketListingShells, SsShowsOurSocketsWithRolesAndProcesses) {
  testsupport::TempDir dir("korvane-netstat");
  Sockets sockets;
  SshHost host(session_path(dir.path() / "bin", GetParam(), false));
  ASSERT_TRUE(host.running()) << host.server.log();
  const auto reply = host.exec(socket_listing_command());
  ASSERT_TRUE(reply);
  TerminalSockets record;
  EXPECT_FALSE(apply_socket_result(record, *reply));
  ASSERT_TRUE(record.snapshot) << std::get<terminal::ExecOutput>(*reply).bytes.substr(0, 400);
  const SocketSnapshot& s = *record.snapshot;
  const bool root = ::geteuid() == 0;
  EXPECT_EQ(s.process_visibility, root ? ProcessVisibility::All : ProcessVisibility::OwnOnly);
  if (s.truncated) GTEST_SKIP() << "the host has more sockets than are listed: ours may be among the rest";
  EXPECT_EQ(s.total, s.sockets.size());

  const std::string tcp4 = "127.0.0.1:" + std::to_string(sockets.tcp_port);
  const auto* listener = find(s, SocketProtocol::Tcp, tcp4, SocketState::Listen);
  ASSERT_TRUE(listener);
  EXPECT_EQ(listener->role, SocketRole::Listening);
  EXPECT_TRUE(has_process(*listener, sockets.tcp4.pid()));
  const auto* v6 = find(s, SocketProtocol::Tcp, "[::1]:" + std::to_string(sockets.tcp6_port), SocketState::Listen);
  ASSERT_TRUE(v6);
  EXPECT_TRUE(has_process(*v6, sockets.tcp6.pid()));
  const auto* udp = find(s, SocketProtocol::Udp, "127.0.0.1:" + std::to_string(sockets.udp_port));
  ASSERT_TRUE(udp);
  EXPECT_EQ(udp->state, SocketState::Listen);
  EXPECT_TRUE(has_process(*udp, sockets.udp.pid()));

  // The pair: the accepting end is inbound, the client's end outbound.
  const SocketRecord* inbound = find(s, SocketProtocol::Tcp, tcp4, SocketState::Established);
  ASSERT_TRUE(inbound);
  EXPECT_EQ(inbound->role, SocketRole::Inbound);
  const SocketRecord* outbound = nullptr;
  for (const auto& r : s.sockets)
    if (r.peer == tcp4 && r.state == SocketState::Established) outbound = &r;
  ASSERT_TRUE(outbound);
  EXPECT_EQ(outbound->role, SocketRole::Outbound);
  EXPECT_TRUE(has_process(*outbound, sockets.client->pid()));
  if (root) {
    EXPECT_EQ(listener->user, "root");
  }
}

TEST_P(SocketListingShells, ProcTablesWithoutSs) {
  testsupport::TempDir dir("korvane-netstat");
  Sockets sockets;
  SshHost host(session_path(dir.path() / "bin", GetParam(), true));
  ASSERT_TRUE(host.running()) << host.server.log();
  const auto reply = host.exec(socket_listing_command());
  ASSERT_TRUE(reply);
  TerminalSockets record;
  apply_socket_result(record, *reply);
  ASSERT_TRUE(record.snapshot) << std::get<terminal::ExecOutput>(*reply).bytes.substr(0, 400);
  const SocketSnapshot& s = *record.snapshot;
  EXPECT_EQ(s.process_visibility, ProcessVisibility::NoProcesses);
  if (s.truncated) GTEST_SKIP() << "the host has more sockets than are listed: ours may be among the rest";
  const std::string tcp4 = "127.0.0.1:" + std::to_string(sockets.tcp_port);
  const auto* listener = find(s, SocketProtocol::Tcp, tcp4, SocketState::Listen);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(listener->processes.empty());
  ASSERT_TRUE(find(s, SocketProtocol::Tcp, "[::1]:" + std::to_string(sockets.tcp6_port), SocketState::Listen));
  ASSERT_TRUE(find(s, SocketProtocol::Udp, "127.0.0.1:" + std::to_string(sockets.udp_port), SocketState::Listen));
  const auto* inbound = find(s, SocketProtocol::Tcp, tcp4, SocketState::Established);
  ASSERT_TRUE(inbound);
  EXPECT_EQ(inbound->role, SocketRole::Inbound);
  EXPECT_EQ(s.total, s.sockets.size());
}

// More sockets than the host lists: the count lines still cover them all.
TEST(SocketListing, MoreThanTheLimitIsCountedAndMarked) {
  testsupport::TempDir dir("korvane-many-sockets");
  const auto said = dir.path() / "said";
  testsupport::ChildProcess many(
      {"python3", "-c",
       "import resource, socket, time\n"
       "resource.setrlimit(resource.RLIMIT_NOFILE, (4000, max(4000, resource.getrlimit(resource.RLIMIT_NOFILE)[1])))\n"
       "s = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(3500)]\n"
       "for x in s: x.bind(('127.0.0.1', 0))\n"
       "print('bound', flush=True)\n"
       "time.sleep(600)\n"},
      said);
  // A loaded machine may take seconds to start the interpreter and bind them all.
  const auto bound = [&] {
    std::ifstream in(said);
    std::string line;
    return std::getline(in, line) && line == "bound";
  };
  testsupport::wait_until([&] { return bound() || !many.running(); }, 30s, 50ms);
  ASSERT_TRUE(bound()) << "the sockets were not bound";
  testsupport::SshdOptions options;
  SshHost host(std::move(options));
  ASSERT_TRUE(host.running()) << host.server.log();
  const auto reply = host.exec(socket_listing_command());
  ASSERT_TRUE(reply);
  TerminalSockets record;
  apply_socket_result(record, *reply);
  ASSERT_TRUE(record.snapshot);
  const SocketSnapshot& s = *record.snapshot;
  EXPECT_TRUE(s.truncated);
  EXPECT_LE(s.sockets.size(), kSocketLimit);
  // ss pads every line to the host's widest; without the padding 3000 lines with their
  // processes and extended fields keep within the transport's size limit, counts and all.
  EXPECT_FALSE(std::get<terminal::ExecOutput>(*reply).cut);
  // Were they cut all the same, the list would still be marked short.
  if (std::get<terminal::ExecOutput>(*reply).cut) {
    EXPECT_EQ(s.total, s.sockets.size());
  } else {
    EXPECT_GE(s.total, 3500u);
    EXPECT_GE(s.listening, 3500u);
  }
}

// A login that is not root sees its own processes only: the listing runs as nobody (and
// the terminal's own shell too, so that the session stays).
TEST(SocketListing, AsNobodyTheProcessesOfOthersAreHidden) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to nobody";
  Sockets sockets;
  testsupport::SshdOptions options;
  options.extra_config.push_back(
      "ForceCommand setpriv --reuid=nobody --regid=nogroup --clear-groups /bin/sh -c \"${SSH_ORIGINAL_COMMAND:-exec /bin/sh -i}\"");
  SshHost host(std::move(options));
  ASSERT_TRUE(host.running()) << host.server.log();
  const auto reply = host.exec(socket_listing_command());
  ASSERT_TRUE(reply);
  TerminalSockets record;
  apply_socket_result(record, *reply);
  ASSERT_TRUE(record.snapshot) << ::testing::PrintToString(record.message.index()) << " "
                               << (std::holds_alternative<socket_message::Failed>(record.message)
                                       ? std::get<socket_message::Failed>(record.message).text
                                       : std::string());
  const SocketSnapshot& s = *record.snapshot;
  EXPECT_EQ(s.process_visibility, ProcessVisibility::OwnOnly);
  if (s.truncated) GTEST_SKIP() << "the host has more sockets than are listed: ours may be among the rest";
  const auto* listener =
      find(s, SocketProtocol::Tcp, "127.0.0.1:" + std::to_string(sockets.tcp_port), SocketState::Listen);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(listener->processes.empty());
  EXPECT_EQ(listener->user, "root");
}

INSTANTIATE_TEST_SUITE_P(Shells, SocketListingShells, ::testing::Values("dash", "bash", "busybox"));

}  // namespace
}  // namespace korvane::netstat
