// Bulk bytes through one SSH session channel on a loopback sshd, the cost that SFTP,
// ZMODEM and a terminal's output share: a command's output read to its end
// (`head -c N /dev/zero`) and bytes written into a command (`cat > /dev/null`),
// through this library's channel, beside OpenSSH's `ssh -T` in the same run with
// the same cipher. Prints rates and CPU seconds per GB of each client.
//
//   ssh_channel_bench [--mib=N]   N MiB each way (256 by default)

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/ssh/openssh_run.h"
#include "ssh/channel/channel.h"
#include "ssh/connection/connect.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh/prompt.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCipher = "aes256-gcm@openssh.com";  // the SFTP benchmark's, which both clients offer
constexpr int kRounds = 3;

using bench::Figures;

enum class Way { Down, Up };

// One command on a fresh connection: its output read to the end, or `bytes` written
// into it and its end awaited. Only the channel's part is timed.
std::optional<Figures> ours(const testsupport::SshdServer& server, ssh::testing::PeerWorld& world, Way way,
                            std::size_t bytes) {
  asio::io_context io;
  auto [keep, never] = base::make_cancel_signal();
  ssh::ConnectionTask task(io.get_executor(), ssh::new_client_handler({}, never));
  std::optional<Figures> figures;
  std::string failure;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto connected =
            co_await ssh::connect_ssh(task, world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key));
        if (!connected) {
          failure = connected.error().full_text();
          co_return;
        }
        auto channel = co_await ssh::Channel::open_session(task, connected->session);
        if (!channel) {
          failure = channel.error().full_text();
          co_return;
        }
        const std::string command =
            way == Way::Down ? "head -c " + std::to_string(bytes) + " /dev/zero" : std::string("cat > /dev/null");
        if (auto started = co_await channel->exec(task, command); !started) {
          failure = started.error().full_text();
          co_return;
        }
        const auto start = Clock::now();
        const double cpu_start = bench::cpu_seconds(RUSAGE_SELF);
        std::size_t moved = 0;
        if (way == Way::Down) {
          std::vector<char> buffer(256 * 1024);
          for (;;) {
            auto got = co_await channel->read(task, buffer);
            if (!got) {
              failure = got.error().full_text();
              co_return;
            }
            if (got->size == 0) break;
            if (got->stream == ssh::ChannelStream::Output) moved += got->size;
          }
        } else {
          // Pieces of the size an SFTP write carries with its header.
          const std::string piece(256 * 1024 + 64, '\0');
          while (moved < bytes) {
            const std::size_t n = std::min(piece.size(), bytes - moved);
            if (auto w = co_await channel->write(task, std::string_view(piece.data(), n)); !w) {
              failure = w.error().full_text();
              co_return;
            }
            moved += n;
          }
          if (auto eof = co_await channel->send_eof(task); !eof) {
            failure = eof.error().full_text();
            co_return;
          }
          if (auto closed = co_await channel->wait_closed(task); !closed) {
            failure = closed.error().full_text();
            co_return;
          }
        }
        if (moved != bytes) {
          failure = "moved " + std::to_string(moved) + " of " + std::to_string(bytes) + " bytes";
          co_return;
        }
        figures = Figures{std::chrono::duration<double>(Clock::now() - start).count(),
                          bench::cpu_seconds(RUSAGE_SELF) - cpu_start};
      },
      asio::detached);
  io.run();
  if (!figures) std::fprintf(stderr, "ours failed: %s\n", failure.c_str());
  return figures;
}

std::optional<Figures> openssh(const testsupport::SshdServer& server, const std::filesystem::path& known,
                               const std::string& remote, const std::string& local_before) {
  auto run = bench::run_openssh(server, known, "-T", kCipher, remote, local_before);
  if (!run) return std::nullopt;
  return Figures{run->seconds, run->cpu};
}

using bench::best;

void row(const char* name, const Figures& f, std::size_t bytes) {
  const double gb = double(bytes) / 1e9;
  std::printf("  %-44s %8.1f MB/s  %6.2f s CPU/GB\n", name, gb * 1e3 / f.seconds, f.cpu / gb);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 256;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--mib=")) mib = std::max<std::size_t>(1, std::stoull(a.substr(6)));
  }
  const std::size_t bytes = mib << 20;
  testsupport::SshdServer server{testsupport::SshdOptions{.extra_config = {std::string("Ciphers ") + kCipher}}};
  ssh::testing::PeerWorld world;
  world.trust(server);
  const std::string count = std::to_string(bytes);

  std::vector<Figures> our_down, our_up, ssh_true, ssh_down, ssh_up;
  for (int round = 0; round < kRounds; ++round) {
    auto d = ours(server, world, Way::Down, bytes);
    auto u = ours(server, world, Way::Up, bytes);
    // OpenSSH's times include its connection; its `true` run says how much that is.
    auto t = openssh(server, world.known_hosts(), "true", "");
    auto od = openssh(server, world.known_hosts(), "head -c " + count + " /dev/zero", "");
    auto ou = openssh(server, world.known_hosts(), "cat > /dev/null", "head -c " + count + " /dev/zero | ");
    if (!d || !u || !t || !od || !ou) return 1;
    our_down.push_back(*d);
    our_up.push_back(*u);
    ssh_true.push_back(*t);
    ssh_down.push_back(*od);
    ssh_up.push_back(*ou);
  }
  const Figures connect = best(ssh_true);
  auto less_connect = [&](Figures f) {
    f.seconds = std::max(1e-6, f.seconds - connect.seconds);
    f.cpu = std::max(0.0, f.cpu - connect.cpu);
    return f;
  };
  std::printf("%zu MiB through one session channel (%s), best of %d:\n", mib, kCipher, kRounds);
  row("down: korvane channel read", best(our_down), bytes);
  row("down: ssh -T, less its connection", less_connect(best(ssh_down)), bytes);
  row("up: korvane channel write", best(our_up), bytes);
  row("up: ssh -T fed by head, less its connection", less_connect(best(ssh_up)), bytes);
  return 0;
}
