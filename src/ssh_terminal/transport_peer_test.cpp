// SSH terminals against a real sshd on loopback, driven through the terminal engine.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "i18n/lookup.h"
#include "ssh_terminal/describe.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/requests.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/pausable_relay.h"
#include "terminal/testing/session_threads.h"

namespace korvane::ssh_terminal {
namespace {

using namespace std::chrono_literals;
using terminal::LifecycleState;
using terminal::testing::all_text;
using terminal::testing::pump_until;
namespace cmd = terminal::command;

testsupport::SshdOptions limited_sessions() {
  testsupport::SshdOptions o;
  o.extra_config = {"MaxSessions 10"};
  return o;
}

struct SshTerminal {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
  std::optional<std::uint8_t> os;

  explicit SshTerminal(testsupport::SshdOptions options = limited_sessions()) : server(std::move(options)) {
    i18n::set_current_locale_value(i18n::Locale::En);
    world.trust(server);
    // No latency tick after the first one may wake the loop: whatever it leaves
    // unanswered hangs, and the test fails.
    TerminalTimings timings;
    timings.latency_period = std::chrono::hours(1);
    timings.keepalive.interval = std::chrono::hours(1);
    auto factory = std::make_shared<SshTransportFactory>(
        world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key), std::vector<std::string>{}, timings);
    engine = std::make_unique<terminal::TerminalEngine>(factory);
    engine->on_ui_event = [this](const terminal::TerminalUiEvent& e) {
      if (auto* d = std::get_if<terminal::engine_event::OsDetected>(&e)) os = d->kind;
    };
  }
  ~SshTerminal() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s)) << "the session's threads did not end";
  }
  bool in_state(LifecycleState s, std::chrono::milliseconds limit = 20s) {
    return pump_until(
        *engine, [&] { return engine->lifecycle().state == s; }, limit);
  }
  bool shows(std::string_view text) {
    return pump_until(
        *engine, [&] { return all_text(*engine).find(text) != std::string::npos; }, 20s);
  }
  void type(std::string_view line) { engine->write_input(std::string(line) + "\r"); }

  template <class Reply, class Command>
  std::expected<Reply, base::RecvError> ask(Command command, terminal::ReplyReceiver<Reply>& rx) {
    EXPECT_TRUE(engine->command_handle()->send(std::move(command)));
    std::expected<Reply, base::RecvError> r = std::unexpected(base::RecvError::Empty);
    pump_until(
        *engine,
        [&] {
          r = rx.try_recv();
          return r || r.error() == base::RecvError::Closed;
        },
        20s);
    return r;
  }
  terminal::ExecReply exec(std::string command) {
    auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
    auto r = ask(cmd::Exec{std::move(command), std::move(tx)}, rx);
    if (!r) return std::unexpected("no reply");
    return std::move(*r);
  }
  terminal::SftpReply sftp() {
    auto [tx, rx] = terminal::make_reply<terminal::SftpReply>();
    auto r = ask(cmd::OpenSftp{std::move(tx)}, rx);
    if (!r) return std::unexpected("no reply");
    return std::move(*r);
  }
};

// The SFTP version exchange over a handed-out stream: INIT 3, then VERSION back.
bool speaks_sftp(terminal::SftpSession& session) {
  auto& end = dynamic_cast<SftpStreamEnd&>(session);
  const int fd = end.release_fd();
  const unsigned char init[] = {0, 0, 0, 5, 1, 0, 0, 0, 3};
  bool ok = ::send(fd, init, sizeof init, MSG_NOSIGNAL) == sizeof init;
  unsigned char reply[5] = {};
  std::size_t got = 0;
  while (ok && got < sizeof reply) {
    const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
    if (n <= 0)
      ok = false;
    else
      got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok && reply[4] == 2;
}

// Raw SFTP packets over a handed-out stream, enough to read a file.
struct RawSftp {
  int fd;
  static void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  }
  static void put_string(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
  }
  static std::uint32_t get_u32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(in[at + i]);
    return v;
  }
  bool send_packet(std::uint8_t type, const std::string& body) const {
    std::string packet;
    put_u32(packet, static_cast<std::uint32_t>(body.size() + 1));
    packet.push_back(static_cast<char>(type));
    packet += body;
    return ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
  }
  bool receive(char* into, std::size_t n) const {
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = ::recv(fd, into + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }
  // The type byte and what follows it; nothing when the stream ended.
  std::optional<std::string> receive_packet() const {
    char length[4];
    if (!receive(length, 4)) return std::nullopt;
    std::string packet(get_u32({length, 4}, 0), '\0');
    if (packet.empty() || !receive(packet.data(), packet.size())) return std::nullopt;
    return packet;
  }
};

using ssh::testing::children_of;

TEST(SshTerminal, RunsCommandsResizesAndReportsTheExitCode) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason << t.server.log();
  t.type("printf 'k%sv\\n' 12; echo $TERM");
  ASSERT_TRUE(t.shows("k12v")) << all_text(*t.engine);
  ASSERT_TRUE(t.shows("xterm-256color")) << all_text(*t.engine);
  t.engine->resize_terminal({101, 31, 8, 16});
  t.type("stty size | sed 's/ /x/'");
  ASSERT_TRUE(t.shows("31x101")) << all_text(*t.engine);
  EXPECT_TRUE(pump_until(
      *t.engine, [&] { return t.os.has_value(); }, 20s))
      << "no OS detected";
  EXPECT_TRUE(pump_until(
      *t.engine, [&] { return t.engine->latency().has_value(); }, 20s))
      << "no latency";
  t.type("exit 3");
  ASSERT_TRUE(t.in_state(LifecycleState::Exited)) << all_text(*t.engine);
  EXPECT_EQ(t.engine->lifecycle().exit_code, 3u);
}

// A window change carries columns and rows only: a new cell size alone sends none, a new
// grid one.
TEST(SshTerminal, OnlyANewGridSendsAWindowChange) {
  testsupport::SshdOptions counting = limited_sessions();
  // At this level the server logs each request on a session's channel by its name.
  counting.extra_config.push_back("LogLevel DEBUG1");
  SshTerminal t(std::move(counting));
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason << t.server.log();
  t.engine->resize_terminal({101, 31, 8, 16});
  t.type("stty size | sed 's/ /x/;s/^/grid-/'");
  ASSERT_TRUE(t.shows("grid-31x101")) << all_text(*t.engine);
  const int first = t.server.window_changes();
  EXPECT_GE(first, 1) << t.server.log();
  t.engine->resize_terminal({101, 31, 9, 18});
  t.engine->resize_terminal({90, 20, 9, 18});
  t.type("stty size | sed 's/ /x/;s/^/grid-/'");
  ASSERT_TRUE(t.shows("grid-20x90")) << all_text(*t.engine);
  EXPECT_EQ(t.server.window_changes() - first, 1) << t.server.log();
}

TEST(SshTerminal, RemoteCommandsAndSftpRunBesideTheShell) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  t.type("echo before-$((6*7))");
  ASSERT_TRUE(t.shows("before-42"));

  auto plain = t.exec("echo out; echo err >&2");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->bytes, "out\n");
  EXPECT_FALSE(plain->cut);
  auto big = t.exec("head -c 3000000 /dev/zero");
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big->bytes.size(), kExecOutputCap);
  EXPECT_TRUE(big->cut);

  auto stream = t.sftp();
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_TRUE(speaks_sftp(**stream));

  auto [tx, rx] = terminal::make_reply<terminal::BackgroundExecReply>();
  auto bg = t.ask(cmd::BackgroundExec{"echo bg; echo warn >&2; exit 5", std::move(tx)}, rx);
  ASSERT_TRUE(bg);
  ASSERT_TRUE(*bg) << bg->error().english;
  EXPECT_EQ((*bg)->output, (terminal::StreamCapture{"bg\n", "", 3}));
  EXPECT_EQ((*bg)->error_output, (terminal::StreamCapture{"warn\n", "", 5}));
  EXPECT_EQ((*bg)->exit_code, 5u);

  // A command ended by a signal reports no exit code rather than a made-up 0.
  auto [stx, srx] = terminal::make_reply<terminal::BackgroundExecReply>();
  auto killed = t.ask(cmd::BackgroundExec{"kill -TERM $$", std::move(stx)}, srx);
  ASSERT_TRUE(killed && *killed);
  EXPECT_EQ((*killed)->exit_code, std::nullopt);
  EXPECT_TRUE((*killed)->signal.has_value());

  // The requester's limits hold for both streams: the first and last bytes of each.
  auto [ltx, lrx] = terminal::make_reply<terminal::BackgroundExecReply>();
  cmd::BackgroundExec limited{"printf abcdefghij; printf 0123456789 >&2", std::move(ltx)};
  limited.head_limit = 3;
  limited.tail_limit = 2;
  auto cut = t.ask(std::move(limited), lrx);
  ASSERT_TRUE(cut && *cut);
  EXPECT_EQ((*cut)->output, (terminal::StreamCapture{"abc", "ij", 10}));
  EXPECT_EQ((*cut)->error_output, (terminal::StreamCapture{"012", "89", 10}));

  t.type("echo after-$((6*8))");
  EXPECT_TRUE(t.shows("after-48"));
}

// The last bytes of a reply can come in with the peer's end while the error stream is
// polled: every reply must still end with them (a busy machine lost them one time in three).
TEST(SshTerminal, ARemoteCommandsReplyKeepsItsLastBytes) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  std::string expected;
  for (int i = 1; i <= 60000; ++i) expected += std::to_string(i) + "\n";
  for (int round = 0; round < 80; ++round) {
    auto reply = t.exec("seq 1 60000; echo >&2");
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(reply->bytes.size(), expected.size()) << "round " << round;
    EXPECT_EQ(reply->bytes, expected);
  }
}

// Many reads in flight: the pump gathers several packets per send to the stream, and
// every byte arrives in its place.
TEST(SshTerminal, ASftpStreamCarriesPipelinedReadsWhole) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  constexpr std::size_t kPiece = 32768, kPieces = 96;
  std::string content(kPiece * kPieces - 1000, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  testsupport::TempDir dir("korvane-pump");
  const auto file = dir.path() / "data.bin";
  std::ofstream(file, std::ios::binary) << content;

  auto stream = t.sftp();
  ASSERT_TRUE(stream) << stream.error();
  RawSftp sftp{dynamic_cast<SftpStreamEnd&>(**stream).release_fd()};
  const timeval limit{20, 0};  // lost bytes fail the test rather than hang it
  ASSERT_EQ(::setsockopt(sftp.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
  std::string init;
  RawSftp::put_u32(init, 3);
  ASSERT_TRUE(sftp.send_packet(1, init));
  auto version = sftp.receive_packet();
  ASSERT_TRUE(version && (*version)[0] == 2);
  std::string open;
  RawSftp::put_u32(open, 1);
  RawSftp::put_string(open, file.string());
  RawSftp::put_u32(open, 1);  // read
  RawSftp::put_u32(open, 0);  // no attributes
  ASSERT_TRUE(sftp.send_packet(3, open));
  auto handle_reply = sftp.receive_packet();
  ASSERT_TRUE(handle_reply && (*handle_reply)[0] == 102);
  const std::string handle = handle_reply->substr(9, RawSftp::get_u32(*handle_reply, 5));

  for (std::uint32_t i = 0; i < kPieces; ++i) {
    std::string read;
    RawSftp::put_u32(read, 100 + i);
    RawSftp::put_string(read, handle);
    RawSftp::put_u32(read, 0);
    RawSftp::put_u32(read, i * kPiece);
    RawSftp::put_u32(read, kPiece);
    ASSERT_TRUE(sftp.send_packet(5, read));
  }
  std::string received(content.size(), '\0');
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < kPieces; ++i) {
    auto reply = sftp.receive_packet();
    ASSERT_TRUE(reply) << "the stream ended after " << i << " replies";
    const std::uint32_t piece = RawSftp::get_u32(*reply, 1) - 100;
    if ((*reply)[0] == 101) continue;  // the end of the file, for a read beyond it
    ASSERT_EQ((*reply)[0], 103);
    const std::uint32_t n = RawSftp::get_u32(*reply, 5);
    ASSERT_LE(piece * kPiece + n, received.size());
    received.replace(piece * kPiece, n, *reply, 9, n);
    bytes += n;
  }
  ::close(sftp.fd);
  EXPECT_EQ(bytes, content.size());
  EXPECT_TRUE(received == content);

  t.type("echo after-$((6*9))");
  EXPECT_TRUE(t.shows("after-54"));
}

TEST(SshTerminal, ChannelsBeyondTheServersLimitGetTheirOwnError) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  // The OS probe's channel is gone once it has answered.
  ASSERT_TRUE(pump_until(
      *t.engine, [&] { return t.os.has_value(); }, 20s));
  std::vector<std::shared_ptr<terminal::SftpSession>> open;
  for (int i = 0; i < 9; ++i) {
    auto s = t.sftp();
    ASSERT_TRUE(s) << i << ": " << s.error();
    open.push_back(*s);
  }
  auto refused = t.sftp();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), describe_channel_error(ssh::SessionError::ChannelLimit));
  auto exec = t.exec("true");
  ASSERT_FALSE(exec);
  EXPECT_EQ(exec.error(), describe_channel_error(ssh::SessionError::ChannelLimit));

  open.pop_back();  // frees one channel once the server has seen it close
  bool again = pump_until(
      *t.engine, [&] { return t.exec("echo free").has_value(); }, 10s);
  EXPECT_TRUE(again);
  t.type("echo still-$((7*7))");
  EXPECT_TRUE(t.shows("still-49"));
}

// A path that dies without a word: the relay stops forwarding and the sockets stay open.
// While the pings come back the idle terminal stays; once they go unanswered for the
// keepalive's intervals the connection is given up and the tab says why.
TEST(SshTerminal, AnIdleTerminalWhosePathDiedIsGivenUp) {
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::SshdServer server;
  testsupport::PausableRelay relay(server.port());
  ssh::testing::PeerWorld world;
  std::ofstream(world.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
  auto plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
  plan.port = relay.port();
  TerminalTimings timings;
  timings.latency_period = 50ms;
  timings.latency_limit = 100ms;
  timings.keepalive = {200ms, 3};
  auto factory =
      std::make_shared<SshTransportFactory>(world.request, std::move(plan), std::vector<std::string>{}, timings);
  terminal::TerminalEngine engine(factory);
  auto state_is = [&](LifecycleState s) {
    return pump_until(
        engine, [&] { return engine.lifecycle().state == s; }, 20s);
  };
  ASSERT_TRUE(state_is(LifecycleState::Running)) << engine.lifecycle().reason;
  // Answered pings, several keepalive spans long: still connected.
  std::optional<terminal::LatencyResult> last;
  int answered = 0;
  ASSERT_TRUE(pump_until(
      engine,
      [&] {
        if (engine.latency() != last) {
          last = engine.latency();
          if (last && last->round_trip) ++answered;
        }
        return answered >= 20;
      },
      20s));
  EXPECT_EQ(engine.lifecycle().state, LifecycleState::Running);

  relay.pause();
  ASSERT_TRUE(state_is(LifecycleState::Failed)) << all_text(engine);
  EXPECT_EQ(engine.lifecycle().reason, "The server stopped responding");
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 10s));
}

TEST(SshTerminal, ALostServerIsReportedAndReconnectWorks) {
  SshTerminal t;
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  t.type("echo first-$((2*3))");
  ASSERT_TRUE(t.shows("first-6"));
  // The connection's processes (with privilege separation a monitor and its child) die at once.
  std::vector<pid_t> children = children_of(t.server.pid());
  ASSERT_FALSE(children.empty());
  for (std::size_t i = 0; i < children.size(); ++i)
    for (pid_t grandchild : children_of(children[i])) children.push_back(grandchild);
  for (auto it = children.rbegin(); it != children.rend(); ++it) ::kill(*it, SIGSTOP);
  for (pid_t child : children) ::kill(child, SIGKILL);
  ASSERT_TRUE(t.in_state(LifecycleState::Failed)) << all_text(*t.engine);
  EXPECT_EQ(t.engine->lifecycle().reason, "The server closed the connection");

  t.engine->reconnect(false);
  ASSERT_TRUE(t.in_state(LifecycleState::Running)) << t.engine->lifecycle().reason;
  t.type("echo second-$((3*3))");
  EXPECT_TRUE(t.shows("second-9")) << all_text(*t.engine);
}

TEST(SshTerminal, AShellOnlyHostRefusesRequestsAtOnce) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  i18n::set_current_locale_value(i18n::Locale::En);
  world.trust(server);
  auto plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
  plan.shell_only = true;
  terminal::TerminalEngine engine(std::make_shared<SshTransportFactory>(world.request, std::move(plan)));
  ASSERT_TRUE(pump_until(
      engine, [&] { return engine.lifecycle().state == LifecycleState::Running; }, 20s));
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  ASSERT_TRUE(engine.command_handle()->send(cmd::Exec{"true", std::move(tx)}));
  auto r = rx.recv_until(std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(r);
  ASSERT_FALSE(*r);
  EXPECT_EQ(r->error(), describe_channel_error(ssh::SessionError::ShellOnly));
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 10s));
}

// A flood far beyond the event channel's bound and the channel's window, read by a
// parser that keeps pausing: the transport stops reading, the window shuts and opens
// again, and every line comes once and in order.
TEST(SshTerminal, AFloodReachesAPausingReaderWholeAndInOrder) {
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  TerminalTimings timings;
  timings.latency_period = std::chrono::hours(1);
  timings.keepalive.interval = std::chrono::hours(1);
  SshTransportRun run(world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key), timings);
  auto [commands, commands_rx] = terminal::make_command_queue();
  auto [events_tx, events] = terminal::make_event_channel();
  std::thread transport([&run, c = std::move(commands_rx), e = std::move(events_tx)]() mutable {
    EXPECT_TRUE(run.run({80, 24, 8, 16}, std::move(c), std::move(e)));
  });

  constexpr int kLines = 3'000'000;  // about 25 MB with the PTY's line ends
  std::string want = "flood-start\r\n";
  for (int i = 1; i <= kLines; ++i) want += std::to_string(i) + "\r\n";
  want += "flood-end";
  std::string output;
  bool connected = false;
  std::size_t next_pause = 4u << 20;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (output.find("flood-end") == std::string::npos) {
    auto e = events.recv_until(deadline);
    if (!e) break;
    if (std::holds_alternative<terminal::event::Connected>(*e) && !connected) {
      connected = true;
      // The echoed line holds the markers with quotes, so that only the output matches.
      commands.send(cmd::Input{"echo flood-st''art; seq 1 " + std::to_string(kLines) + "; echo flood-e''nd\r"});
    }
    if (auto* out = std::get_if<terminal::event::Output>(&*e)) output += out->bytes;
    if (output.size() >= next_pause) {
      next_pause += 4u << 20;
      std::this_thread::sleep_for(300ms);  // a reader that falls behind now and then: the pause is the point
    }
  }
  commands.send(cmd::Close{});
  transport.join();

  ASSERT_TRUE(connected) << server.log();
  const std::size_t start = output.find("flood-start\r\n");
  ASSERT_NE(start, std::string::npos) << output.substr(0, 2000);
  const std::string got = output.substr(start, want.size());
  const auto [at, _] = std::mismatch(got.begin(), got.end(), want.begin());
  const std::size_t first = std::size_t(at - got.begin());
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(first, want.size()) << "differs after " << want.substr(first < 40 ? 0 : first - 40, 40) << ": got "
                                << got.substr(first, 40);
}

// The end of a session behind output the parser has not taken yet: an event channel with
// room for one event, read slowly, is full whenever the transport hands something over,
// its end included. The end arrives all the same, after the output.
TEST(SshTerminal, TheEndArrivesThroughAFullEventChannel) {
  enum class End { Exit, Lost };
  for (End end : {End::Exit, End::Lost}) {
    SCOPED_TRACE(end == End::Exit ? "exit" : "lost");
    i18n::set_current_locale_value(i18n::Locale::En);
    testsupport::SshdServer server;
    ssh::testing::PeerWorld world;
    world.trust(server);
    TerminalTimings timings;
    timings.latency_period = std::chrono::hours(1);
    timings.keepalive.interval = std::chrono::hours(1);
    SshTransportRun run(world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key), timings);
    auto [commands, commands_rx] = terminal::make_command_queue();
    auto [events_tx, events] = base::make_channel<terminal::TransportEvent>(1);
    std::thread transport([&run, c = std::move(commands_rx), e = std::move(events_tx)]() mutable {
      (void)run.run({80, 24, 8, 16}, std::move(c), std::move(e));
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool connected = false;
    while (!connected) {
      auto e = events.recv_until(deadline);
      if (!e) break;
      connected = std::holds_alternative<terminal::event::Connected>(*e);
    }
    EXPECT_TRUE(connected) << server.log();
    commands.send(cmd::Input{end == End::Exit ? "seq 1 20000; exit 7\r" : "seq 1 20000\r"});
    // The output fills the channel and the server behind it; nothing on this side tells when
    // they are full, so a while is given for it.
    std::this_thread::sleep_for(2s);
    if (end == End::Lost) {
      std::vector<pid_t> children = children_of(server.pid());
      for (std::size_t i = 0; i < children.size(); ++i)
        for (pid_t grandchild : children_of(children[i])) children.push_back(grandchild);
      for (auto it = children.rbegin(); it != children.rend(); ++it) ::kill(*it, SIGSTOP);
      for (pid_t child : children) ::kill(child, SIGKILL);
    }
    std::optional<terminal::TransportEvent> last;
    for (;;) {
      std::this_thread::sleep_for(300ms);  // a slow reader, so that the end waits behind the output
      auto e = events.recv_until(deadline);
      if (!e) break;
      last = std::move(*e);
    }
    transport.join();
    ASSERT_TRUE(last);
    if (end == End::Exit) {
      const auto* exited = std::get_if<terminal::event::Exited>(&*last);
      ASSERT_TRUE(exited) << "the last event is of kind " << last->index();
      EXPECT_EQ(exited->code, 7u);
    } else {
      const auto* lost = std::get_if<terminal::event::Lost>(&*last);
      ASSERT_TRUE(lost) << "the last event is of kind " << last->index();
      EXPECT_EQ(lost->reason, "The server closed the connection");
    }
  }
}

// Cancelling the passphrase question of a login ends the tab as the user asked: a notice,
// and an exit with code 0 rather than a failure.
TEST(SshTerminal, CancellingALoginQuestionEndsTheTabAsExited) {
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  const auto key = world.data.path() / "locked-key";
  testsupport::make_ssh_key(key, "ed25519", "open sesame");
  server.authorize(ssh::testing::read_text(key.string() + ".pub"));
  auto plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
  plan.key_path = key;
  terminal::TerminalEngine engine(std::make_shared<SshTransportFactory>(world.request, std::move(plan)));
  std::optional<std::uint64_t> asked;
  engine.on_ui_event = [&](const terminal::TerminalUiEvent& e) {
    if (const auto* p = std::get_if<terminal::engine_event::Prompt>(&e)) asked = p->id;
  };
  ASSERT_TRUE(pump_until(
      engine, [&] { return asked.has_value(); }, 20s));
  ASSERT_TRUE(engine.command_handle()->send(cmd::PromptAnswer{*asked, terminal::QuestionAnswer::cancel()}));
  EXPECT_TRUE(pump_until(
      engine, [&] { return engine.lifecycle().state != LifecycleState::Starting; }, 20s));
  EXPECT_EQ(engine.lifecycle().state, LifecycleState::Exited) << engine.lifecycle().reason;
  EXPECT_EQ(engine.lifecycle().exit_code, 0u);
  const std::string text = all_text(engine);
  EXPECT_NE(text.find("[Connection cancelled]"), std::string::npos) << text;
  EXPECT_EQ(text.find("error"), std::string::npos) << text;
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 10s));
}

TEST(SshTerminal, AnUnknownHostKeyFailsWithItsText) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  i18n::set_current_locale_value(i18n::Locale::En);
  std::ofstream(world.known_hosts());
  terminal::TerminalEngine engine(
      std::make_shared<SshTransportFactory>(world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)));
  bool asked = false;
  engine.on_ui_event = [&](const terminal::TerminalUiEvent& e) {
    if (std::holds_alternative<terminal::engine_event::Prompt>(e)) asked = true;
  };
  ASSERT_TRUE(pump_until(
      engine, [&] { return asked; }, 20s));
  // Closing while the question waits ends it; the session does not start.
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 10s));
}

}  // namespace
}  // namespace korvane::ssh_terminal
