// The assistant's background command `head -c 200M /dev/zero` on a channel of its own on a
// loopback SSH terminal's connection, kept to its first and last 8 KiB, beside OpenSSH's
// `ssh host 'head -c 200M /dev/zero' > /dev/null` with the same cipher in the same run.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "assistant/runs/dispatch.h"
#include "bench/ssh/openssh_run.h"
#include "keychain/credential_store.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/command_handle.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCipher = "chacha20-poly1305@openssh.com";  // our client's first choice
constexpr const char* kCommand = "head -c 200M /dev/zero";
// 200 * 2^20 = 209,715,200 bytes, the same as head's 200M, whose M is 1024 * 1024. The background
// run's count is checked against it.
constexpr std::uint64_t kBytes = std::uint64_t(200) << 20;
constexpr int kRounds = 3;

// Pumps the engine on the calling thread until done returns true, and gives false once the limit
// has passed. done is asked only after a pump, so it sees what that pump brought in. The 1 ms
// sleep keeps the wait from spinning and can add about that much to a measured time.
bool pump_until(terminal::TerminalEngine& engine, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    engine.pump();
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct Ours {
  double seconds = 0;
  std::size_t kept = 0;
};

// Starts the command through the assistant's own dispatch and gets the result back over a channel,
// polled between pumps of the engine. Gives nullopt when no command output came in time or when
// its bytes don't add up.
std::optional<Ours> background_run(terminal::TerminalEngine& engine, const asio::any_io_executor& runtime) {
  auto [tx, rx] = base::make_channel<assistant::SessionRequest>(base::kUnbounded);
  assistant::RunServices services{runtime, {}, {}};
  // Taken before the call is handed over, so the time includes opening the command's channel, but
  // not the terminal's connection, which is already up.
  const auto start = Clock::now();
  auto stop = assistant::run_call_on_terminal(&engine,
                                              {"bench", assistant::call::RunCommand{kCommand, std::nullopt, 600, false},
                                               assistant::RunIn::Background, false, false, std::move(tx)},
                                              services);
  std::optional<assistant::request::CallResult> result;
  const bool came = pump_until(
      engine,
      [&] {
        // try_recv returns at once when nothing is there; a blocking receive would stop the
        // pumping on this same thread.
        auto got = rx.try_recv();
        if (got) result = std::get<assistant::request::CallResult>(std::move(*got));
        return result.has_value();
      },
      600s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // result is empty after a timeout, so came is tested before it is read. An outcome other than a
  // command run gives null here as well.
  const auto* run = came ? std::get_if<assistant::outcome::CommandRun>(&result->outcome) : nullptr;
  if (!run) {
    std::fprintf(stderr, "the background run gave no output\n");
    return std::nullopt;
  }
  const auto& out = run->report.stdout_capture;
  // Shows that the whole output came across, though little of it is kept: with 8,192 bytes each in
  // head and tail, dropped must be 209,698,816.
  if (out.head.size() + out.tail.size() + out.dropped != kBytes) {
    std::fprintf(stderr, "the background run counted %llu bytes\n",
                 static_cast<unsigned long long>(out.head.size() + out.tail.size() + out.dropped));
    return std::nullopt;
  }
  return Ours{seconds, out.head.size() + out.tail.size()};
}

// The fastest round is the one least disturbed by other work on the machine. values must not be
// empty; main calls this only after every round has added its figure.
double best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main() {
  testsupport::SshdServer server;
  testsupport::TempDir dir("korvane-runs-bench");
  // The stream is a temporary, so the file is written and closed by the end of this line, before
  // either client needs it. The brackets are the known_hosts form for a port other than 22.
  std::ofstream(dir.path() / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();

  asio::io_context io;
  // Without the guard, io.run() would return as soon as it had nothing to do, and the later
  // background runs would have no thread to run on.
  auto work = asio::make_work_guard(io);
  std::thread runtime_thread([&] { io.run(); });

  auto context = ssh::default_connection_context(dir.path(), std::make_shared<keychain::MemoryCredentialStore>());
  auto factory = std::make_shared<ssh_terminal::SshTransportFactory>(
      ssh::new_connect_request(context, nullptr), ssh::testing::plan_for(server, ssh::AuthKind::Key));
  terminal::TerminalEngine engine(factory);
  int status = 0;
  if (!pump_until(
          engine, [&] { return korvane::terminal::testing::connected(*engine.command_handle()); }, 30s)) {
    std::fprintf(stderr, "our terminal did not connect: %s\n", engine.lifecycle().reason.c_str());
    status = 1;
  }
  std::vector<double> ours, ssh_run, ssh_true;
  std::size_t kept = 0;
  // The three runs take turns within each round, so a slow spell of the machine is likely to touch
  // them all and not just one side. A failed connection skips the loop, and one failed run ends it
  // with no figures printed.
  for (int round = 0; status == 0 && round < kRounds; ++round) {
    auto o = background_run(engine, io.get_executor());
    auto t = bench::run_openssh(server, dir.path() / "known_hosts", "-T", kCipher, "true");
    auto c = bench::run_openssh(server, dir.path() / "known_hosts", "-T", kCipher, kCommand);
    if (!o || !t || !c) {
      status = 1;
      break;
    }
    ours.push_back(o->seconds);
    kept = o->kept;
    ssh_true.push_back(t->seconds);
    ssh_run.push_back(c->seconds);
  }
  if (status == 0) {
    // The floor of 1e-6 below keeps the divisions valid if the `true` run was no faster than the
    // transfer.
    const double mib = double(kBytes) / double(1 << 20);
    // OpenSSH's run includes its connection; its `true` run says how long that takes.
    const double ssh_transfer = std::max(1e-6, best(ssh_run) - best(ssh_true));
    std::printf("%s in the background (%s), best of %d:\n", kCommand, kCipher, kRounds);
    std::printf("  korvane, a channel beside the terminal  %7.3f s  %7.1f MiB/s  (%zu bytes kept)\n", best(ours),
                mib / best(ours), kept);
    std::printf("  ssh -T host ... > /dev/null             %7.3f s  (%.3f s less its connection: %.1f MiB/s)\n",
                best(ssh_run), ssh_transfer, mib / ssh_transfer);
    // Seconds against seconds for the same bytes: 1.3 s here, with ssh at 1.2 s of which 0.2 s is
    // connecting, gives 1.30.
    std::printf("  ratio korvane / openssh transfer        %7.2f (goal: at most 1.5)\n", best(ours) / ssh_transfer);
  }
  // The engine closes first, while the io thread still runs, and only then is that thread let go.
  // It must be joined before main returns, since destroying a joinable std::thread ends the
  // program; a failed connection comes through here too.
  engine.begin_closing();
  korvane::terminal::testing::wait_session_threads(engine, 5s);
  work.reset();
  io.stop();
  runtime_thread.join();
  return status;
}
