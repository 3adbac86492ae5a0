// Starting SFTP against a real sshd: on a connection of its own (internal-sftp and
// the sftp-server program), and on a terminal's connection through the channel
// seam, pumped from a second libssh session.

#include <gtest/gtest.h>

#include <libssh/libssh.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "base/try.h"
#include "ssh/channel/bridge.h"
#include "ssh/connection/connect.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/prompt.h"
#include "ssh/sftp/operations.h"
#include "ssh/sftp/start.h"
#include "ssh/sftp/testing/peers.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;
using ssh::testing::PeerWorld;
using ssh::testing::plan_for;
using testing::run;

using Recorder = testing::EventRecorder;

// One explorer's side of a test. Member order matters: the engine is built from the recorder's
// sink and the handler from a subscription to stop, so recorder and stop must be declared before
// them.
struct Start {
  asio::io_context io;
  Recorder recorder;
  SftpEngine engine{recorder.sink()};
  base::CancelSender stop{false};
  std::shared_ptr<Prompter> handler =
      new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; }, stop.subscribe());
  // Drives io until the start has ended. Whatever else is queued on the same io runs meanwhile,
  // which lets a Terminal on it answer channel requests. Calling it again makes a fresh attempt
  // with the same engine and recorder.
  Result<SharedClient> go(const SftpConnectRequest& request) {
    return run(io, start_sftp_session(request, handler, engine, stop.subscribe()));
  }
};

SftpConnectRequest own_request(const PeerWorld& world, const testsupport::SshdServer& server) {
  auto plan = plan_for(server, AuthKind::Key);
  // Braced initializers are evaluated from left to right, so the endpoint text is built from the
  // plan before the last initializer moves it away.
  return SftpConnectRequest{world.request, sftp_endpoint(plan), world.data.path() / "upload-resume",
                            world.data.path() / "download-resume", PlanSource{std::move(plan)}};
}

TEST(SftpStartPeer, OwnConnectionWithEitherServer) {
  // The first name is served inside sshd itself, the second starts a separate program; the client
  // must behave the same with both.
  for (std::string subsystem : {"internal-sftp", "/usr/lib/openssh/sftp-server"}) {
    testsupport::SshdServer server({.sftp_subsystem = subsystem});
    PeerWorld world;
    world.trust(server);
    Start s;
    auto client = s.go(own_request(world, server));
    ASSERT_TRUE(client) << subsystem << ": " << client.error().full_text() << server.log();
    // Exactly Connecting and then Connected; an extra or missing event would shift the indexes
    // used below.
    ASSERT_EQ(s.recorder.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Connecting>(s.recorder.events[0]));
    const auto& home = std::get<Connected>(s.recorder.events[1]).home;
    EXPECT_EQ(home.front(), '/');
    // A client made from a plan keeps its SSH connection, unlike one on a terminal's channel,
    // where this is null.
    EXPECT_NE((*client)->connection(), nullptr);
    EXPECT_FALSE((*client)->host_key().empty());
    auto current = run(s.io, current_client(s.engine));
    ASSERT_TRUE(current);
    // Compares addresses: the engine must hold the very client that was returned, not an equal
    // one.
    EXPECT_EQ(current->get(), client->get());
    auto listing = run(s.io, sftp_read_dir(**client, home));
    EXPECT_TRUE(listing) << listing.error().full_text();
  }
}

// The host key is not trusted here, so a start that got as far as the login would end differently.
// Getting EventsClosed shows that the refused Connecting event ended it first.
TEST(SftpStartPeer, EventsRefusedBeforeAnythingIsOpened) {
  testsupport::SshdServer server;
  PeerWorld world;
  Start s;
  s.recorder.listening = false;
  auto client = s.go(own_request(world, server));
  ASSERT_FALSE(client);
  EXPECT_NE(client.error().get<EventsClosed>(), nullptr);
}

TEST(SftpStartPeer, AStopDuringTheConnectCancelsIt) {
  testsupport::SshdServer server;
  PeerWorld world;  // the host key is unknown: the connect waits on a question
  Start s;
  // A separate sender that is not set during the test. The handler listens to it instead of
  // s.stop, so the stop can end the start only through the race in start_sftp_session and not by
  // way of the prompt.
  base::CancelSender never(false);
  // Returning true leaves the question open with no answer given, which keeps the connect waiting.
  s.handler = new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return true; }, never.subscribe());
  // start_sftp_session takes the request by reference, so it must be a local that outlives the
  // spawned coroutine's use of it.
  auto request = own_request(world, server);
  std::optional<Result<SharedClient>> out;
  asio::co_spawn(
      s.io,
      [&]() -> asio::awaitable<void> {
        out = co_await start_sftp_session(request, s.handler, s.engine, s.stop.subscribe());
      },
      asio::detached);
  testing::run_for(s.io, 500ms);
  // Still empty after half a second: the start is held by the question and has neither failed nor
  // finished by itself.
  ASSERT_FALSE(out);
  s.stop.set(true);
  testing::run_for(s.io, 100ms);
  ASSERT_TRUE(out);
  // The outer optional says that the start has ended, the inner result that it ended with an
  // error.
  ASSERT_FALSE(*out);
  EXPECT_NE(out->error().get<Cancelled>(), nullptr);
  // The stop won before install_client was reached, so the engine has no current client.
  EXPECT_FALSE(run(s.io, current_client(s.engine)).has_value());
}

// The terminal's side: a session channel on `session` with the "sftp"
// subsystem granted, pumped over a socket pair on the task's executor.
asio::awaitable<Result<SftpChannel>> open_sftp_channel(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                                       std::string host_key) {
  // The channel is a raw libssh handle, so the failure paths below must free it by hand until
  // bridge_channel receives it.
  ssh_channel ch = ssh_channel_new(session->raw());
  if (!ch) co_return std::unexpected(Error(SessionError::SftpRefused, session->library_error()));
  // On a non-blocking session libssh answers SSH_AGAIN while a step is unfinished; call is given
  // that value to tell "not yet" from a final code.
  auto opened = co_await session->call(task, SSH_AGAIN, [ch] { return ssh_channel_open_session(ch); });
  if (!opened || *opened != SSH_OK) {
    // Two kinds of failure meet here: call itself failed and brings its own error, or libssh
    // returned a bad code and the session holds the text.
    Error cause = opened ? session->library_error() : opened.error();
    ssh_channel_free(ch);
    co_return std::unexpected(std::move(cause));
  }
  auto granted = co_await session->call(task, SSH_AGAIN, [ch] { return ssh_channel_request_subsystem(ch, "sftp"); });
  if (!granted || *granted != SSH_OK) {
    // The error is read before the channel is closed, because closing is a libssh call on the same
    // session and could replace the stored text.
    Error cause = granted ? Error(SessionError::SftpRefused, session->library_error()) : granted.error();
    // This channel was opened, so it is closed before it is freed; the earlier failure path had no
    // open channel to close.
    ssh_channel_close(ch);
    ssh_channel_free(ch);
    co_return std::unexpected(std::move(cause));
  }
  KORVANE_CO_TRY(stream, bridge_channel(task.executor(), std::move(session), ch));
  co_return SftpChannel{stream.fd, std::move(stream.carrier), std::move(host_key)};
}

// A terminal's transport: a live session of its own that answers channel
// requests on its runtime.
struct Terminal {
  // The same io as the explorer's, so one run drives both ends: the client's requests and the pump
  // behind the channel.
  asio::io_context& io;
  std::shared_ptr<SshSession> session;
  std::string fingerprint;
  std::shared_ptr<TerminalCommandSlot> slot = std::make_shared<TerminalCommandSlot>();
  base::CancelSender keep{false};
  std::shared_ptr<Prompter> prompter =
      new_client_handler([](const ConnectionPrompt&, std::uint64_t) { return false; }, keep.subscribe());

  void serve() {
    std::lock_guard lock(slot->mutex);
    // The slot keeps a pointer to this Terminal, which must therefore stay alive and in place as
    // long as requests can arrive.
    slot->send = [this](std::shared_ptr<SftpChannelReply> reply) {
      asio::co_spawn(
          io,
          [this, reply]() -> asio::awaitable<void> {
            // The task sits in the coroutine's frame, so it lasts through the awaited channel
            // opening that uses it.
            ConnectionTask task(co_await asio::this_coro::executor, prompter);
            reply->send(co_await open_sftp_channel(task, session, fingerprint));
          },
          asio::detached);
      // Means that the request was taken, not that a channel is open; the outcome comes later
      // through the reply.
      return true;
    };
  }
};

TEST(SftpStartPeer, OnATerminalsConnectionThroughTheSeam) {
  testsupport::SshdServer server;
  PeerWorld world;
  world.trust(server);
  Start s;
  Terminal terminal{s.io};
  {
    // The login task ends with this block, while the session and fingerprint copied out of it live
    // on in the terminal.
    ConnectionTask task(s.io.get_executor(), terminal.prompter);
    auto connected = run(s.io, connect_ssh(task, world.request, plan_for(server, AuthKind::Key)));
    ASSERT_TRUE(connected) << connected.error().full_text();
    terminal.session = connected->session;
    terminal.fingerprint = connected->fingerprint;
  }
  // Shares the slot rather than its content, so a later serve() or a replaced send takes effect
  // without a new source or request.
  auto source = std::make_shared<TerminalChannelSource>(terminal.slot);
  SftpConnectRequest request{world.request, "u@127.0.0.1:22", {}, {}, ChannelSource{"u@127.0.0.1:22", source}};

  // Before the terminal is up its slot is empty.
  auto early = s.go(request);
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().get<TerminalNotConnected>(), nullptr);
  EXPECT_TRUE(is_connection_lost(early.error()));

  terminal.serve();
  auto client = s.go(request);
  ASSERT_TRUE(client) << client.error().full_text();
  // The SSH connection stays the terminal's: the client has none of its own, but still reports the
  // host key that came with the channel.
  EXPECT_EQ((*client)->connection(), nullptr);
  EXPECT_EQ((*client)->host_key(), terminal.fingerprint);
  auto home = run(s.io, sftp_realpath(**client, "."));
  ASSERT_TRUE(home);
  auto listing = run(s.io, sftp_read_dir(**client, *home));
  EXPECT_TRUE(listing) << listing.error().full_text();

  // A transport that drops the request without replying is "not connected" too.
  {
    std::lock_guard lock(terminal.slot->mutex);
    // Takes the request, as the true shows, and then closes the reply without a channel. The
    // explorer must see the same error as with an empty slot.
    terminal.slot->send = [](std::shared_ptr<SftpChannelReply> reply) {
      reply->close();
      return true;
    };
  }
  auto dropped = s.go(request);
  ASSERT_FALSE(dropped);
  EXPECT_NE(dropped.error().get<TerminalNotConnected>(), nullptr);
}

// The sftp-server processes below the sshd whose pid file is `pid_file`.
std::vector<pid_t> sftp_servers_below(const std::filesystem::path& pid_file) {
  const pid_t root = std::stoi(ssh::testing::read_text(pid_file));
  auto parent_of = [](pid_t pid) -> pid_t {
    // The stat text reads like "4242 (sftp-server) S 4200 ...". The name may itself contain spaces
    // or parentheses, so parsing starts after the last ")": skipping two characters leaves "S 4200
    // ...", which gives the state and then the parent 4200.
    std::string stat = ssh::testing::read_text("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    // Text without a ")" yields 0, which ends the climb in the loop below.
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
  };
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Entries of /proc that are not purely digits are not processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // The kernel ends the comm text with a newline, so the comparison includes it.
    if (ssh::testing::read_text(e.path() / "comm") != "sftp-server\n") continue;
    // Climbs through the ancestors instead of checking just the parent, because sshd puts
    // processes of its own between the listener and the program. It ends at pid 1 or 0.
    for (pid_t p = parent_of(pid); p > 1; p = parent_of(p))
      if (p == root) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

// Needs the external program: internal-sftp runs within sshd and would leave no sftp-server
// process to kill.
TEST(SftpStartPeer, KillingTheServersSftpChildEndsTheClientAsLost) {
  testsupport::SshdServer server({.sftp_subsystem = "/usr/lib/openssh/sftp-server"});
  PeerWorld world;
  world.trust(server);
  Start s;
  auto client = s.go(own_request(world, server));
  ASSERT_TRUE(client) << client.error().full_text();
  // A copy, because later events may make the recorder's vector grow and move its elements.
  const auto home = std::get<Connected>(s.recorder.events.back()).home;
  const auto children = sftp_servers_below(server.dir() / "sshd.pid");
  // Exactly one, so the signal is sure to hit the process that serves this client.
  ASSERT_EQ(children.size(), 1u);
  // A read is in flight when the server goes.
  std::optional<Result<std::vector<RemoteEntry>>> listing;
  asio::co_spawn(
      s.io, [&]() -> asio::awaitable<void> { listing = co_await sftp_read_dir(**client, home); }, asio::detached);
  ::kill(children[0], SIGKILL);
  // Waits until the client itself has noticed the end of its stream; the short run after it gives
  // the spawned read time to finish.
  run(s.io, testing::wait_sftp_closed(**client));
  testing::run_for(s.io, 50ms);
  auto after = run(s.io, sftp_stat(**client, home));
  ASSERT_FALSE(after);
  EXPECT_TRUE(is_connection_lost(after.error())) << after.error().full_text();
  // The read may have no result yet or may have succeeded; if it failed, the error must count as a
  // lost connection.
  if (listing && !*listing) {
    EXPECT_TRUE(is_connection_lost(listing->error()));
  }
  // Releasing a client whose stream has ended must tell the explorer that the connection was
  // dropped.
  run(s.io, release_client(s.engine, *client));
  EXPECT_EQ(std::get<ConnectionNotice>(s.recorder.events.back()).kind, ConnectionNotice::Kind::Dropped);
}

}  // namespace
}  // namespace korvane::ssh::sftp
