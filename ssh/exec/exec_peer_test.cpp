// Remote commands, OS detection, latency and the polite end of a session against a
// real OpenSSH server.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "base/watch.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/ending.h"
#include "ssh/connection/keepalive.h"
#include "ssh/exec/exec.h"
#include "ssh/exec/os_detect.h"
#include "ssh/exec/output_capture.h"
#include "ssh/testing/remote_peer_fixture.h"
#include "testsupport/pausable_relay.h"
#include "testsupport/slow_resolver.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

namespace korvane::ssh {
namespace {

using testing::PeerWorld;
using testing::plan_for;
using testing::remote_server;

// Collects what a command writes; can refuse after a number of chunks.
class Collector : public OutputSink {
 public:
  // Both streams get the same limits. With the default of 1 MiB for the head, a small output lies
  // whole in `head`, so tests can compare that alone.
  explicit Collector(std::size_t head = 1 << 20, std::size_t tail = 1 << 20) : out(head, tail), err(head, tail) {}
  bool write(bool standard_error, std::string_view bytes) override {
    // Checked before the count, so `chunks` holds accepted chunks only: with fail_at = 3 the
    // fourth write is refused and the count stays at 3.
    if (fail_at && chunks == *fail_at) return false;
    ++chunks;
    capture_output(standard_error ? err : out, bytes);
    return true;
  }
  OutputCapture out;
  OutputCapture err;
  std::size_t chunks = 0;
  std::optional<std::size_t> fail_at;
};

ExecResult run(const PeerWorld& world, const ConnectPlan& plan, const std::string& command, OutputSink& sink) {
  return run_remote_command_blocking(world.request, plan, command, sink);
}

// The iterator has a descriptor of its own open on the directory while it counts. That adds the
// same to every result, so compare two results and don't read one as an exact number.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Text for a failed assertion: the error with its kind as a number, or a fixed word when there was
// an outcome.
std::string describe(const ExecResult& r) {
  if (r) return "outcome";
  return r.error().error.full_text() + " kind " + std::to_string(static_cast<int>(r.error().kind));
}

TEST(RemoteCommand, ExitStatusSignalsAndStreams) {
  struct Case {
    const char* name;
    std::string command;
    CommandOutcome outcome;
    std::string out, err;
  };
  // `cat` can only end, and "done" follow, if the command's standard input is at its end from the
  // start. USR2 is not one of the names signal_text leaves as they are, so it is expected with the
  // "other:" mark.
  const std::vector<Case> cases = {
      {"status and both streams", "echo out; echo err >&2; exit 7", ExitStatus{7}, "out\n", "err\n"},
      {"standard error only", "echo one >&2; echo two >&2", ExitStatus{0}, "", "one\ntwo\n"},
      {"no standard input", "cat; echo done", ExitStatus{0}, "done\n", ""},
      {"killed by TERM", "echo before; kill -TERM $$", ExitSignal{"TERM"}, "before\n", ""},
      {"killed by a signal outside the common ones", "kill -USR2 $$", ExitSignal{"other:USR2"}, "", ""},
  };
  PeerWorld world;
  world.trust(remote_server());
  const auto plan = plan_for(remote_server(), AuthKind::Key);
  // One run before the baseline, so that whatever a first run opens for the life of the process is
  // not counted as a leak of the cases below.
  Collector warm_up;
  ASSERT_TRUE(run(world, plan, "true", warm_up));
  const std::size_t descriptors = open_descriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collector sink;
    auto r = run(world, plan, c.command, sink);
    ASSERT_TRUE(r) << describe(r) << remote_server().log();
    EXPECT_EQ(*r, c.outcome);
    EXPECT_EQ(sink.out.head, c.out);
    EXPECT_EQ(sink.err.head, c.err);
  }
  EXPECT_EQ(open_descriptors(), descriptors) << "every connection closes its socket";
  // The text comes from the client's disconnect message, so finding it in the server's log shows
  // that the connection was ended by a message and not merely by a closed socket.
  EXPECT_NE(remote_server().log().find(":11: command finished"), std::string::npos) << remote_server().log();
}

TEST(RemoteCommand, ThroughAJumpHost) {
  PeerWorld world;
  world.trust(remote_server());
  auto plan = plan_for(remote_server(), AuthKind::Key);
  JumpHop hop;
  // The hop and the target are the same server, reached through itself, so the one key trusted
  // above serves both handshakes.
  hop.hop = JumpHop::Present{"bastion", std::make_unique<ConnectPlan>(plan_for(remote_server(), AuthKind::Key))};
  JumpRoute chain;
  chain.hops.push_back(std::move(hop));
  plan.route = std::move(chain);
  Collector sink;
  auto r = run(world, plan, "echo via; exit 4", sink);
  ASSERT_TRUE(r) << describe(r);
  EXPECT_EQ(*r, CommandOutcome(ExitStatus{4}));
  EXPECT_EQ(sink.out.head, "via\n");
}

// A command that stays quiet over a path that died without a word: quiet while the pings
// come back is fine, but once they go unanswered for the keepalive's intervals the
// connection is given up instead of waiting for the command forever.
TEST(RemoteCommand, AQuietCommandOverAPathThatDiedIsGivenUp) {
  // The client connects to the relay instead of the server, which lets the test silence the path
  // without closing either connection.
  testsupport::PausableRelay relay(remote_server().port());
  PeerWorld world;
  // Host keys are looked up under the address and port the client dials, so the server's real key
  // is filed under the relay's port. The brackets are the known_hosts form for a port other than
  // the default.
  std::ofstream(world.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << relay.port() << " " << remote_server().host_public_key();
  auto plan = plan_for(remote_server(), AuthKind::Key);
  plan.port = relay.port();
  // The path dies once the command has spoken.
  class PausingSink : public OutputSink {
   public:
    explicit PausingSink(testsupport::PausableRelay& relay) : relay_(relay) {}
    bool write(bool, std::string_view bytes) override {
      // Gathers the chunks before searching, because the word may arrive split over two writes.
      seen.append(bytes);
      if (seen.find("spoke") != std::string::npos) relay_.pause();
      return true;
    }
    std::string seen;

   private:
    testsupport::PausableRelay& relay_;
  } sink(relay);
  // Short timings keep the test quick: 3 intervals of 200 ms are 600 ms, well under the 1.5 s the
  // command sleeps before it speaks. Raising them past that sleep would leave the quiet phase
  // proving nothing.
  ExecLimits limits;
  limits.keepalive = {
      {std::chrono::milliseconds(200), 3}, std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  // Quiet for more than the 600 ms that give a connection up, while the path still works;
  // then it ticks into the dead path until the relay goes and its output with it.
  auto r = run_remote_command_blocking(world.request, plan,
                                       "sleep 1.5; echo spoke; while sleep 0.2; do echo tick; done", sink, limits);
  ASSERT_FALSE(r);
  // Only the start is compared, which leaves room for ticks that get through before the relay is
  // paused.
  EXPECT_TRUE(sink.seen.starts_with("spoke\n")) << "answered pings keep a quiet command";
  EXPECT_TRUE(is_keepalive_error(r.error().error)) << describe(r);
}

TEST(RemoteCommand, OutputBeyondTheCapKeepsHeadTailAndCount) {
  PeerWorld world;
  world.trust(remote_server());
  // Room for 1000 bytes of head and 3 of tail, so nearly all of the output has to be dropped while
  // the count goes on.
  Collector sink(1000, 3);
  constexpr std::size_t kBytes = 3 << 20;
  // `tr` turns the zero bytes into 3145728 letters 'a'. The doubled backslash is for C++; the
  // shell sees '\0'.
  auto r = run(world, plan_for(remote_server(), AuthKind::Key),
               "head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' a; printf END; exit 3", sink);
  ASSERT_TRUE(r) << describe(r);
  EXPECT_EQ(*r, CommandOutcome(ExitStatus{3}));
  EXPECT_EQ(sink.out.head, std::string(1000, 'a'));
  EXPECT_EQ(sink.out.tail_text(), "END");
  // The count includes the dropped bytes: 3145728 and the 3 of "END" make 3145731.
  EXPECT_EQ(sink.out.total, kBytes + 3);
  // Shows that the output came in several writes, so the head and tail were built up across chunks
  // and not cut from a single one.
  EXPECT_GT(sink.chunks, 1u);
}

TEST(RemoteCommand, EndlessCommandIsAbandonedWhenTheSinkFails) {
  PeerWorld world;
  world.trust(remote_server());
  // A random marker in the command line lets pgrep find this run's loop and not one left by
  // another run.
  const std::string marker = "korvane-endless-" + std::to_string(std::random_device{}());
  Collector sink;
  sink.fail_at = 3;
  auto r =
      run(world, plan_for(remote_server(), AuthKind::Key), "while :; do echo " + marker + "; sleep 0.05; done", sink);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ExecFailureKind::OutputAbandoned);
  EXPECT_EQ(r.error().error.text(), "nothing read the output, so the command was abandoned");
  // Three chunks were taken; the refused fourth is not counted.
  EXPECT_EQ(sink.chunks, 3u);
  // The session was ended, so the loop dies at its next write.
  const auto gone = [&] { return testsupport::run({"pgrep", "-f", marker}).exit_code == 1; };
  // pgrep exits with 1 when no process matches. The wait is needed because the loop notices the
  // closed session only when it writes again, about every 50 ms.
  EXPECT_TRUE(testsupport::wait_until(gone, std::chrono::seconds(5), std::chrono::milliseconds(50)));
}

// The caller's stop ends a command that writes nothing, whether it comes before the
// connection or while the command is quiet, from another thread.
TEST(RemoteCommand, ACallersStopEndsAQuietCommand) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "stopped before" : "stopped while quiet");
    PeerWorld world;
    world.trust(remote_server());
    auto stop = std::make_shared<base::CancelSender>(false);
    // Set before the run begins, so the run has to look at the signal's present value and not only
    // wait for a change.
    if (before) stop->set(true);
    class Spoke : public OutputSink {
     public:
      bool write(bool, std::string_view) override {
        spoke = true;
        return true;
      }
      // Atomic because the command's thread sets it while the stopper thread polls it.
      std::atomic<bool> spoke{false};
    } sink;
    // Waits for "up" before it stops the command, so that by then the command is in its long sleep
    // with nothing more to write. In the first round it does nothing.
    std::thread stopper([&] {
      if (!before && testsupport::wait_until([&] { return sink.spoke.load(); })) stop->set(true);
    });
    auto r = run_remote_command_blocking(world.request, plan_for(remote_server(), AuthKind::Key), "echo up; sleep 600",
                                         sink, {}, stop);
    // Joined before the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    stopper.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExecFailureKind::OutputAbandoned) << describe(r);
    // A stop set beforehand must keep the command from producing any output; a later one comes
    // after its first line.
    EXPECT_EQ(sink.spoke.load(), !before);
  }
}

TEST(RemoteCommand, ConnectionFailuresByClass) {
  struct Case {
    const char* name;
    std::function<void(PeerWorld&)> prepare;
    std::function<ConnectPlan()> plan;
    ExecFailureKind kind;
    std::string text;
    // Cases that leave this out run with the default limits, a connect limit of 20 s among them.
    ExecLimits limits = {};
  };
  // Declared ahead of the cases, since one of their lambdas keeps a reference to it.
  testing::SilentListener silent;
  ExecLimits short_limit;
  // Used by the silent server and the slow name lookup, which would otherwise hold the test up for
  // the full default limit.
  short_limit.connect = std::chrono::milliseconds(300);
  const auto endpoint = remote_server().user() + "@127.0.0.1:" + std::to_string(remote_server().port());
  const std::uint16_t closed_port = testsupport::free_loopback_port();
  const std::vector<Case> cases = {
      {"unknown host key", [](PeerWorld&) {}, [] { return plan_for(remote_server(), AuthKind::Key); },
       ExecFailureKind::KeyUnknown, "the host key of " + endpoint + " isn't trusted yet"},
      {"changed host key", [](PeerWorld& w) { testing::trust_wrong_key(w, remote_server()); },
       [] { return plan_for(remote_server(), AuthKind::Key); }, ExecFailureKind::KeyChanged,
       "the host key of " + endpoint + " doesn't match the saved one"},
      {"passphrase nobody can type", [](PeerWorld& w) { w.trust(remote_server()); },
       [] {
         auto p = plan_for(remote_server(), AuthKind::Key);
         // The key is encrypted, so login needs a passphrase, and a connection that asks nobody
         // cannot get one.
         p.key_path = testing::encrypted_key();
         return p;
       },
       ExecFailureKind::NeedsAnswer, ""},
      {"password nobody can type",
       [](PeerWorld& w) { w.trust(remote_server()); },
       [] { return plan_for(remote_server(), AuthKind::Password); },
       ExecFailureKind::NeedsAnswer,
       "",
       {}},
      {"refused port", [](PeerWorld&) {},
       [closed_port] {
         auto p = plan_for(remote_server(), AuthKind::Key);
         p.port = closed_port;
         return p;
       },
       ExecFailureKind::Other, "couldn't connect to 127.0.0.1:" + std::to_string(closed_port)},
      {"server that never speaks, ended by the connection's limit", [](PeerWorld&) {},
       [&silent] {
         auto p = plan_for(remote_server(), AuthKind::Key);
         p.port = silent.port();
         return p;
       },
       ExecFailureKind::Other, "the SSH handshake timed out", short_limit},
      {"name lookup slower than the connection's limit", [](PeerWorld&) {},
       [] {
         auto p = plan_for(remote_server(), AuthKind::Key);
         p.address = testsupport::slow_name(30000);
         return p;
       },
       ExecFailureKind::Other, "the name lookup of " + testsupport::slow_name(30000) + " timed out", short_limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    c.prepare(world);
    // Read after `prepare`, which may itself write the file, so that the comparison at the end
    // sees only what the run changed.
    const auto before = testing::read_text(world.known_hosts());
    Collector sink;
    auto r = run_remote_command_blocking(world.request, c.plan(), "echo never", sink, c.limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << describe(r);
    // An empty text means the wording is not checked; those cases look for the MissingAnswer in
    // the error's chain instead.
    if (!c.text.empty()) {
      EXPECT_EQ(r.error().error.text(), c.text);
    }
    if (c.kind == ExecFailureKind::NeedsAnswer) {
      EXPECT_NE(r.error().error.find<MissingAnswer>(), nullptr);
    }
    // Each case fails before the command starts, so the sink must not have been called.
    EXPECT_EQ(sink.chunks, 0u);
    EXPECT_EQ(testing::read_text(world.known_hosts()), before) << "nothing is written to the known hosts";
  }
}

TEST(RemoteCommand, OsDetectionOnTheLocalServer) {
  PeerWorld world;
  world.trust(remote_server());
  struct Probe : OutputSink {
    OsDetector detector;
    // Ignores which stream the bytes came from, so the detector reads standard output and standard
    // error as one text.
    bool write(bool, std::string_view bytes) override {
      append_capped(detector, bytes);
      return true;
    }
  } probe;
  const auto plan = plan_for(remote_server(), AuthKind::Key);
  // The command depends on the detector's stage, so it has to be fetched before detect_remote_os
  // moves the stage on.
  auto r = run(world, plan, std::string(os_probe_command(probe.detector)), probe);
  ASSERT_TRUE(r) << describe(r);
  auto found = detect_remote_os(probe.detector);
  EXPECT_EQ(found.kind, OsDetection::Kind::Found);
  // Comes from the os-release file of the machine the server runs on, so this expectation ties the
  // test to a Debian host.
  EXPECT_EQ(found.name, "debian");
  EXPECT_EQ(probe.detector.stage, 2);

  // The Windows probe on a Unix host recognises nothing.
  probe.detector.stage = 1;
  // A command the shell can't find still ends with an exit status, so the run itself succeeds. The
  // detector can be used again because detect_remote_os emptied its output.
  r = run(world, plan, std::string(os_probe_command(probe.detector)), probe);
  ASSERT_TRUE(r) << describe(r);
  EXPECT_EQ(detect_remote_os(probe.detector).kind, OsDetection::Kind::Unrecognised);
}

// Connects and hands the session to `body` on the connection's runtime.
void with_session(const PeerWorld& world,
                  std::function<asio::awaitable<void>(ConnectionTask&, std::shared_ptr<SshSession>)> body) {
  asio::io_context io;
  auto [tx, rx] = base::make_cancel_signal();
  auto prompter = new_client_handler({}, rx);
  ConnectionTask task(io.get_executor(), prompter);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto connected = co_await connect_ssh(task, world.request, plan_for(remote_server(), AuthKind::Key));
        // EXPECT and not ASSERT, because a failing ASSERT uses a plain `return`, which a coroutine
        // does not allow.
        EXPECT_TRUE(connected) << connected.error().full_text();
        if (connected) co_await body(task, std::move(connected->session));
      },
      asio::detached);
  // Returns once no work is left on the context, so the locals that the coroutine captured by
  // reference outlive it.
  io.run();
}

TEST(Ending, LatencyIsMeasuredAndTheDisconnectCarriesItsDescription) {
  PeerWorld world;
  world.trust(remote_server());
  std::optional<Duration> latency;
  // A failed connection skips the body and asio::detached drops an exception thrown in it, so this
  // flag is what proves the body ran to its end.
  bool ended = false;
  with_session(world, [&](ConnectionTask& task, std::shared_ptr<SshSession> session) -> asio::awaitable<void> {
    latency = co_await measure_latency(task, *session);
    // The connection still works after a probe.
    EXPECT_TRUE(co_await ping_server(task, *session, kLatencyLimit));
    // Gives the session away, so nothing after this line may use it.
    co_await end_session(task, std::move(session), "korvane ending test");
    ended = true;
  });
  // Must hold before the lines below read through the optional.
  ASSERT_TRUE(latency);
  EXPECT_GT(latency->count(), 0);
  EXPECT_LT(*latency, kLatencyLimit);
  EXPECT_TRUE(ended);
  EXPECT_NE(remote_server().log().find(":11: korvane ending test"), std::string::npos) << remote_server().log();
}

}  // namespace
}  // namespace korvane::ssh
