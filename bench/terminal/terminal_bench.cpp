// A local shell printing a payload through a real pty into the terminal engine, with a
// snapshot of the visible rows every 16 ms as the view takes it, beside the headless rate
// of the same bytes through the VT state alone. With --memory, the memory of ten engines
// that each hold 10,000 lines of 200 columns.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/shell_command.h"
#include "bench/rss.h"
#include "vt/processor.h"
#include "vt/terminal.h"
#include "terminal/testing/session_threads.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Window title that marks the end of the output. It travels in the same byte stream behind the
// payload, so an engine that shows it has processed everything before it.
constexpr const char* kDone = "korvane-bench-done";

using korvane::bench::rss_kib;

// The file is read into memory before the clock starts, so the disk is not measured. The grid is
// 200 x 60, as in the pty run, and the result is in millions of bytes per second.
double headless_rate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  vt::Terminal term(vt::Config{}, 200, 60);
  vt::Processor proc;
  auto start = Clock::now();
  // The last piece may be shorter: a file of two and a half chunks takes three calls.
  for (size_t off = 0; off < data.size(); off += terminal::kReadChunk)
    proc.feed(term, data.data() + off, std::min<size_t>(terminal::kReadChunk, data.size() - off));
  return double(data.size()) / std::chrono::duration<double>(Clock::now() - start).count() / 1e6;
}

int through_pty(const std::string& path) {
  // Opened at its end, so the position is the file's size.
  std::ifstream size_in(path, std::ios::binary | std::ios::ate);
  const double bytes = double(size_in.tellg());
  // The path is quoted for the inner shell, and the whole command once more for sh -c. The doubled
  // backslashes leave the octal escapes to the shell's printf. The sleep keeps the shell running
  // after the title, so its exit does not mix with the end of the output.
  std::string command = "cat " + terminal::shell_quote(path) + "; printf '\\033]2;" + kDone + "\\007'; sleep 60";
  terminal::LocalShellLaunch launch{"sh -c " + terminal::shell_quote(command), std::nullopt, std::nullopt};
  terminal::TerminalEngine engine(std::make_shared<terminal::LocalShellFactory>(launch));
  engine.resize_terminal({200, 60, 8, 16});
  std::size_t snapshots = 0;
  auto start = Clock::now();
  bool started = false;
  for (;;) {
    engine.pump();
    if (!started && engine.lifecycle().state == terminal::LifecycleState::Running) {
      // The clock restarts when the shell is first seen running, which leaves its start-up out of
      // the rate.
      started = true;
      start = Clock::now();
    }
    // Taking the snapshot is part of the load being measured; the count only includes those with
    // cells.
    snapshots += engine.visible_content().cells.empty() ? 0 : 1;
    // Tested before the state, so a finished payload counts even if the shell has ended by then.
    if (engine.title() == std::optional<std::string>(kDone)) break;
    // Before the first Running state the engine is still starting, which is no early end.
    if (engine.lifecycle().state != terminal::LifecycleState::Running && started) {
      std::fprintf(stderr, "the shell ended early\n");
      return 1;
    }
    std::this_thread::sleep_for(16ms);
  }
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  double pty = bytes / s / 1e6;
  double headless = headless_rate(path);
  // The cost is the share of the headless rate that is lost: 80 MB/s against 100 MB/s prints 20%.
  std::printf("%s engine+pty %.1f MB/s (%.3f s, %zu snapshots), headless %.1f MB/s: pty and threads cost %.0f%%\n",
              path.c_str(), pty, s, snapshots, headless, 100.0 * (1.0 - pty / headless));
  engine.begin_closing();
  korvane::terminal::testing::wait_session_threads(engine, 5s);
  return 0;
}

// Hands the engine a block of lines and then waits to be closed.
class LinesRun : public terminal::TransportRun {
 public:
  std::expected<void, terminal::TransportError> run(terminal::TerminalSize, terminal::CommandReceiver commands,
                                                    terminal::EventSender events) override {
    events.send(terminal::event::Connected{});
    std::string line(200, 'x');
    std::string chunk;
    // 10,060 lines are the 60 rows of the screen and 10,000 more to fill the history.
    for (int i = 0; i < 10'060; ++i) {
      // The first letter runs from a to z, so neighbouring lines differ.
      line[0] = char('a' + i % 26);
      chunk += line;
      chunk += "\r\n";
      // A line is 202 bytes with its line end, so a chunk goes out after 325 lines, at 65,650
      // bytes; exchange leaves it empty for the next ones.
      if (chunk.size() > 64 * 1024) events.send(terminal::event::Output{std::exchange(chunk, {})});
    }
    // Sends the remainder, here the last 310 lines, which stayed under the limit.
    events.send(terminal::event::Output{chunk});
    events.send(terminal::event::Output{"\x1b]2;" + std::string(kDone) + "\x07"});
    // Staying here keeps the session open while the memory is read; a closed command channel ends
    // the loop too.
    while (auto c = commands.recv())
      if (std::holds_alternative<terminal::command::Close>(*c)) break;
    return {};
  }
};
class LinesFactory : public terminal::TransportFactory {
 public:
  std::unique_ptr<terminal::TransportRun> make_transport() override { return std::make_unique<LinesRun>(); }
  // Returns a reference to the member, so the list lives as long as the factory.
  const std::vector<std::string>& login_commands() const override { return none_; }

 private:
  std::vector<std::string> none_;
};

int memory_report() {
  // Read before the first engine exists, as the report is the growth from here.
  long before = rss_kib();
  std::vector<std::unique_ptr<terminal::TerminalEngine>> engines;
  for (int i = 0; i < 10; ++i) {
    engines.push_back(std::make_unique<terminal::TerminalEngine>(std::make_shared<LinesFactory>()));
    engines.back()->resize_terminal({200, 60, 8, 16});
  }
  for (auto& e : engines) {
    while (e->title() != std::optional<std::string>(kDone)) {
      e->pump();
      std::this_thread::sleep_for(2ms);
    }
  }
  // All engines are still alive and filled at this point; closing them earlier could shrink the
  // figure.
  long after = rss_kib();
  // The first engine stands for all ten, which get the same lines and size.
  int history = engines[0]->with_terminal([](vt::Terminal& t) { return t.history_size(); });
  std::printf("10 engines x %d lines x 200 columns: %.1f MiB resident growth (%.1f MiB each)\n", history,
              double(after - before) / 1024, double(after - before) / 1024 / 10);
  std::printf("alacritty's engine: its bench reports no memory, so no figure beside this one\n");
  // All are asked to close before the first wait, so they can shut down side by side.
  for (auto& e : engines) e->begin_closing();
  for (auto& e : engines) korvane::terminal::testing::wait_session_threads(*e, 5s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked first, so --memory is not taken for a payload's path.
  if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) return memory_report();
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_bench PAYLOAD | --memory\n");
    return 2;
  }
  return through_pty(argv[1]);
}
