// A 100 MB ZMODEM download and upload over a loopback SSH terminal (sz and rz in the
// sshd's login shell, our side through the SSH transport, the engine and its ZMODEM
// driver), beside lrzsz's sz piped straight into rz through socat, in the same run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/digest.h"
#include "i18n/lookup.h"
#include "ssh/peer_fixture.h"
#include "ssh/worker.h"
#include "terminal/engine.h"
#include "terminal/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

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
  std::string data((std::istreambuf_iterator<char>(in)), {});
  return base::sha256_hex(data);
}

double mb_per_s(std::size_t bytes, Clock::duration d) {
  return double(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

struct SshTerminal {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
  fs::path download_folder;

  SshTerminal() {
    world.trust(server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh::SshTransportFactory>(
        world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)));
    engine->on_ui_event = [this](const terminal::TerminalUiEvent& e) {
      if (auto* c = std::get_if<terminal::engine_event::ZmodemChoose>(&e); c && c->download)
        engine->answer_zmodem_choice({terminal::zmodem::control::Download{download_folder}});
    };
  }
  ~SshTerminal() {
    engine->begin_closing();
    engine->wait_session_threads(10s);
  }
  bool shows(std::string_view text, std::size_t times, std::chrono::seconds limit) {
    return terminal::testing::pump_until(
        *engine, [&] { return terminal::testing::count_of(terminal::testing::all_text(*engine), text) >= times; },
        limit);
  }
  void type(const std::string& line) { engine->write_input(line + "\r"); }
};

}  // namespace

int main() {
  i18n::set_current_locale_value(i18n::Locale::En);
  testsupport::TempDir remote("korvane-zm-bench-remote"), local("korvane-zm-bench-local"),
      piped("korvane-zm-bench-piped");
  const fs::path source = remote.path() / "big.bin";
  write_random(source, kBytes);
  const std::string want = digest(source);

  // lrzsz alone: sz's output straight into rz, no terminal, no SSH.
  auto start = Clock::now();
  const auto socat = testsupport::run(
      {"sh", "-c", "cd '" + piped.path().string() + "' && exec socat 'EXEC:sz -q " + source.string() + "' 'EXEC:rz -q -y'"},
      600s);
  const int socat_rc = socat.exit_code;
  const auto lrzsz_time = Clock::now() - start;
  if (socat_rc != 0 || digest(piped.path() / "big.bin") != want) {
    std::fprintf(stderr, "sz | rz through socat failed (%d)\n", socat_rc);
    return 1;
  }
  fs::remove(piped.path() / "big.bin");

  SshTerminal term;
  term.download_folder = local.path();
  if (!terminal::testing::pump_until(*term.engine, [&] {
        return term.engine->lifecycle().state == terminal::LifecycleState::Running;
      }, 60s)) {
    std::fprintf(stderr, "the SSH terminal did not start\n");
    return 1;
  }
  term.type("PS1='$ '; cd '" + remote.path().string() + "'; echo rea''dy");
  if (!term.shows("ready", 1, 150s)) return 1;

  start = Clock::now();
  term.type("sz big.bin");
  if (!term.shows("Downloaded", 1, 600s) ||
      !terminal::testing::pump_until(*term.engine, [&] { return !term.engine->zmodem_busy(); }, 60s)) {
    std::fprintf(stderr, "the download did not finish\n");
    return 1;
  }
  const auto down_time = Clock::now() - start;
  if (digest(local.path() / "big.bin") != want) {
    std::fprintf(stderr, "the downloaded file differs\n");
    return 1;
  }

  fs::remove(source);
  start = Clock::now();
  if (!term.engine->start_zmodem_upload({local.path() / "big.bin"}) || !term.shows("Uploaded", 1, 600s) ||
      !terminal::testing::pump_until(*term.engine, [&] { return !term.engine->zmodem_busy(); }, 60s)) {
    std::fprintf(stderr, "the upload did not finish\n");
    return 1;
  }
  const auto up_time = Clock::now() - start;
  if (digest(source) != want) {
    std::fprintf(stderr, "the uploaded file differs\n");
    return 1;
  }

  const double lrzsz = mb_per_s(kBytes, lrzsz_time);
  const double down = mb_per_s(kBytes, down_time), up = mb_per_s(kBytes, up_time);
  std::printf("lrzsz sz | rz through socat          %7.1f MB/s (%.2f s)\n", lrzsz,
              std::chrono::duration<double>(lrzsz_time).count());
  std::printf("download: sz over SSH into Korvane   %7.1f MB/s (%.2f s), %.0f%% of lrzsz's own rate\n", down,
              std::chrono::duration<double>(down_time).count(), 100 * down / lrzsz);
  std::printf("upload: Korvane over SSH into rz     %7.1f MB/s (%.2f s), %.0f%% of lrzsz's own rate\n", up,
              std::chrono::duration<double>(up_time).count(), 100 * up / lrzsz);
  return 0;
}
