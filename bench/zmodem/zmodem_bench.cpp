// A 100 MB ZMODEM download and upload over a loopback SSH terminal (sz and rz in the
// sshd's login shell, our side through the SSH transport, the engine and its ZMODEM
// driver), beside lrzsz's sz piped straight into rz through socat, in the same run.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/digest.h"
#include "base/read_rest.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytes = std::size_t(100) << 20;

void write_random(const fs::path& path, std::size_t n) {
  std::mt19937_64 gen(42);
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (std::size_t done = 0; done < n; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      std::uint64_t v = gen();
      std::memcpy(block.data() + i, &v, 8);
    }
    out.write(block.data(), std::streamsize(std::min(block.size(), n - done)));
  }
}

std::string digest(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string data = base::read_rest(in);
  return base::sha256_hex(data);
}

double mb_per_s(std::size_t bytes, Clock::duration d) {
  return double(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

// CPU seconds of this process's threads but the calling main one, which only runs the
// bench's polling: the terminal's session threads, whatever the machine's load.
double session_cpu() {
  const auto seconds = [](int who) {
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return seconds(RUSAGE_SELF) - seconds(RUSAGE_THREAD);
}

struct Leg {
  Clock::duration time{};
  double cpu = 0;  // session_cpu() it took
};

// The sshd's login shell through the SSH transport, or (no server) bash in a local pty.
struct SshTerminal {
  std::unique_ptr<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
  fs::path download_folder;

  explicit SshTerminal(bool ssh) {
    std::shared_ptr<terminal::TransportFactory> factory;
    if (ssh) {
      server = std::make_unique<testsupport::SshdServer>();
      world.trust(*server);
      factory = std::make_shared<ssh_terminal::SshTransportFactory>(
          world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key));
    } else {
      factory = std::make_shared<terminal::LocalShellFactory>(
          terminal::LocalShellLaunch{"bash --norc --noprofile", std::nullopt, std::nullopt});
    }
    engine = std::make_unique<terminal::TerminalEngine>(std::move(factory));
    engine->on_ui_event = [this](const terminal::TerminalUiEvent& e) {
      if (auto* c = std::get_if<terminal::engine_event::ZmodemChoose>(&e); c && c->download)
        engine->answer_zmodem_choice({terminal::zmodem::control::Download{download_folder}});
    };
  }
  ~SshTerminal() {
    engine->begin_closing();
    korvane::terminal::testing::wait_session_threads(*engine, 10s);
  }
  bool shows(std::string_view text, std::size_t times, std::chrono::seconds limit) {
    return terminal::testing::pump_until(
        *engine, [&] { return terminal::testing::count_of(terminal::testing::all_text(*engine), text) >= times; },
        limit);
  }
  void type(const std::string& line) { engine->write_input(line + "\r"); }
};

// Times a download of big.bin from `remote` into `local`, then its upload back.
std::pair<Leg, Leg> transfer(bool ssh, const fs::path& remote, const fs::path& local, const std::string& want) {
  const fs::path source = remote / "big.bin";
  Clock::time_point start;
  SshTerminal term(ssh);
  term.download_folder = local;
  if (!terminal::testing::pump_until(
          *term.engine, [&] { return term.engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s)) {
    std::fprintf(stderr, "the SSH terminal did not start\n");
    return {};
  }
  term.type("PS1='$ '; cd '" + remote.string() + "'; echo rea''dy");
  if (!term.shows("ready", 1, 150s)) return {};

  double cpu = session_cpu();
  start = Clock::now();
  term.type("sz big.bin");
  if (!term.shows("Downloaded", 1, 600s) || !terminal::testing::pump_until(
                                                *term.engine, [&] { return !term.engine->zmodem_busy(); }, 60s)) {
    std::fprintf(stderr, "the download did not finish\n");
    return {};
  }
  const Leg down{Clock::now() - start, session_cpu() - cpu};
  if (digest(local / "big.bin") != want) {
    std::fprintf(stderr, "the downloaded file differs\n");
    return {};
  }

  fs::remove(source);
  cpu = session_cpu();
  start = Clock::now();
  if (!term.engine->start_zmodem_upload({local / "big.bin"}) || !term.shows("Uploaded", 1, 600s) ||
      !terminal::testing::pump_until(
          *term.engine, [&] { return !term.engine->zmodem_busy(); }, 60s)) {
    std::fprintf(stderr, "the upload did not finish\n");
    return {};
  }
  const Leg up{Clock::now() - start, session_cpu() - cpu};
  if (digest(source) != want) {
    std::fprintf(stderr, "the uploaded file differs\n");
    return {};
  }

  fs::remove(local / "big.bin");
  return {down, up};
}

}  // namespace

// Options: --rounds N repeats the run (each round prints its rows); --only ROW runs one
// row alone, for a profiler: "lrzsz", "openssh", "ssh" or "local".
int main(int argc, char** argv) {
  int rounds = 1;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--only") == 0)
      only = argv[i + 1];
  }
  const auto wanted = [&](std::string_view row) { return only.empty() || only == row; };
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::TempDir remote("korvane-zm-bench-remote"), local("korvane-zm-bench-local"),
      piped("korvane-zm-bench-piped");
  const fs::path source = remote.path() / "big.bin";
  write_random(source, kBytes);
  const std::string want = digest(source);

  for (int round = 1; round <= rounds; ++round) {
    if (rounds > 1) std::printf("round %d\n", round);
    double lrzsz = 0;  // MB/s, when its row ran
    const auto share = [&](double rate) {
      return lrzsz > 0 ? ", " + std::to_string(int(100 * rate / lrzsz + 0.5)) + "% of lrzsz's own rate" : std::string();
    };
    if (wanted("lrzsz")) {
      // lrzsz alone: sz's output straight into rz, no terminal, no SSH.
      auto start = Clock::now();
      const auto socat = testsupport::run(
          {"sh", "-c",
           "cd '" + piped.path().string() + "' && exec socat 'EXEC:sz -q " + source.string() + "' 'EXEC:rz -q -y'"},
          600s);
      const auto lrzsz_time = Clock::now() - start;
      if (socat.exit_code != 0 || digest(piped.path() / "big.bin") != want) {
        std::fprintf(stderr, "sz | rz through socat failed (%d)\n", socat.exit_code);
        return 1;
      }
      fs::remove(piped.path() / "big.bin");
      // The same with rz reading a pty, as in a terminal.
      start = Clock::now();
      const auto socat_pty = testsupport::run({"sh", "-c",
                                               "cd '" + piped.path().string() + "' && exec socat 'EXEC:sz -q " +
                                                   source.string() + "' 'EXEC:rz -q -y,pty,raw,echo=0'"},
                                              600s);
      const auto lrzsz_pty_time = Clock::now() - start;
      if (socat_pty.exit_code != 0 || digest(piped.path() / "big.bin") != want) {
        std::fprintf(stderr, "sz | rz through socat and a pty failed (%d)\n", socat_pty.exit_code);
        return 1;
      }
      fs::remove(piped.path() / "big.bin");
      lrzsz = mb_per_s(kBytes, lrzsz_time);
      std::printf("lrzsz sz | rz through socat          %7.1f MB/s (%.2f s)\n", mb_per_s(kBytes, lrzsz_time),
                  std::chrono::duration<double>(lrzsz_time).count());
      std::printf("lrzsz sz | rz, rz reading a pty       %7.1f MB/s (%.2f s)\n", mb_per_s(kBytes, lrzsz_pty_time),
                  std::chrono::duration<double>(lrzsz_pty_time).count());
    }
    if (wanted("openssh")) {
      // OpenSSH's client in our place: sz on the server's pty, its output through ssh
      // and socat into rz. The time includes the connection's setup. socat's own status is
      // not looked at: rz's last bytes may find ssh gone, which is no failure.
      testsupport::SshdServer server;
      const std::string ssh = "ssh -tt -q -i " + server.client_key().string() + " -p " + std::to_string(server.port()) +
                              " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes " +
                              server.user() + "@127.0.0.1";
      // The same path with the cheapest writer: cat on the server's pty, into nothing.
      const auto cat_start = Clock::now();
      testsupport::run({"sh", "-c", ssh + " 'stty raw -echo; cat " + source.string() + "' > /dev/null"}, 600s);
      const double cat_rate = mb_per_s(kBytes, Clock::now() - cat_start);
      const auto start = Clock::now();
      const auto piped_ssh = testsupport::run({"sh", "-c",
                                               "cd '" + piped.path().string() + "' && exec socat 'EXEC:" + ssh +
                                                   " sz -q " + source.string() + "' 'EXEC:rz -q -y'"},
                                              600s);
      const auto openssh_time = Clock::now() - start;
      if (!fs::exists(piped.path() / "big.bin") || digest(piped.path() / "big.bin") != want) {
        std::fprintf(stderr, "sz through ssh into rz failed (%d): %s\n", piped_ssh.exit_code, piped_ssh.output.c_str());
        return 1;
      }
      fs::remove(piped.path() / "big.bin");
      const double rate = mb_per_s(kBytes, openssh_time);
      std::printf("lrzsz sz over OpenSSH's ssh into rz  %7.1f MB/s (%.2f s)%s\n", rate,
                  std::chrono::duration<double>(openssh_time).count(), share(rate).c_str());
      std::printf("cat on the pty over OpenSSH's ssh    %7.1f MB/s, the server's pty path alone\n", cat_rate);
    }
    if (wanted("ssh")) {
      const auto [down, up] = transfer(true, remote.path(), local.path(), want);
      if (down.time == Clock::duration::zero()) return 1;
      const double down_rate = mb_per_s(kBytes, down.time), up_rate = mb_per_s(kBytes, up.time);
      std::printf("download: sz over SSH into Korvane   %7.1f MB/s (%.2f s, CPU %.2f s)%s\n", down_rate,
                  std::chrono::duration<double>(down.time).count(), down.cpu, share(down_rate).c_str());
      std::printf("upload: Korvane over SSH into rz     %7.1f MB/s (%.2f s, CPU %.2f s)%s\n", up_rate,
                  std::chrono::duration<double>(up.time).count(), up.cpu, share(up_rate).c_str());
    }
    if (wanted("local")) {
      const auto [down, up] = transfer(false, remote.path(), local.path(), want);
      if (down.time == Clock::duration::zero()) return 1;
      std::printf("without SSH, a local pty: download   %7.1f MB/s (CPU %.2f s), upload %.1f MB/s (CPU %.2f s)\n",
                  mb_per_s(kBytes, down.time), down.cpu, mb_per_s(kBytes, up.time), up.cpu);
    }
    std::fflush(stdout);
  }
  return 0;
}
