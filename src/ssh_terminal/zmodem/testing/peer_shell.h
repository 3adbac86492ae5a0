#pragma once

// A real shell for the ZMODEM peer tests, local or behind the loopback sshd, that answers
// the engine's chooser as the test says and tells when a transfer is over.

#include <filesystem>
#include <functional>

#include "ssh_terminal/testing/peer_terminal.h"

namespace korvane::terminal::zmodem::testing {

using namespace std::chrono_literals;

class ZmodemShell {
 public:
  // bash in a pty, started in `folder`.
  explicit ZmodemShell(const std::filesystem::path& folder)
      : term_(std::make_unique<terminal::testing::PeerTerminal>("bash --norc --noprofile", folder.string())) {
    start(folder, false);
  }
  // The sshd's login shell, moved to `folder` (a folder of this machine: the sshd runs here).
  ZmodemShell(terminal::testing::PeerTerminal::Ssh ssh, const std::filesystem::path& folder)
      : term_(std::make_unique<terminal::testing::PeerTerminal>(ssh)) {
    start(folder, true);
  }

  TerminalEngine& engine() { return *term_->engine; }
  std::string text() { return terminal::testing::all_text(engine()); }
  void type(std::string_view line) { term_->type(line); }
  bool shows(std::string_view text, std::size_t times = 1, std::chrono::milliseconds limit = 120s) {
    return term_->shows(text, times, limit);
  }
  bool settles(std::chrono::milliseconds limit = 60s) {
    return terminal::testing::pump_until(
        engine(), [&] { return !engine().zmodem_busy(); }, limit);
  }
  // The prompt is back: rz has restored the terminal (which drops input typed before).
  bool prompt_back() {
    return terminal::testing::pump_until(
        engine(),
        [&] {
          auto t = text();
          return t.size() >= 2 && t.compare(t.size() - 2, 2, "|$") == 0;
        },
        30s);
  }
  void download_into(const std::filesystem::path& folder) {
    on_choose = [this, folder](bool download) {
      EXPECT_TRUE(download);
      engine().answer_zmodem_choice({control::Download{folder}});
    };
  }

  bool ready = false;
  std::function<void(bool)> on_choose;
  int choosers = 0;

 private:
  void start(const std::filesystem::path& folder, bool change) {
    term_->on_event = [this](const TerminalUiEvent& e) {
      auto* choose = std::get_if<engine_event::ZmodemChoose>(&e);
      if (!choose) return;
      ++choosers;
      if (on_choose) on_choose(choose->download);
    };
    ready = term_->ready();
    EXPECT_TRUE(ready) << text() << term_->server_log();
    if (!change) return;
    type("cd '" + folder.string() +
         "' && echo in-"
         "folder");
    ready = ready && shows("in-folder");
  }

  std::unique_ptr<terminal::testing::PeerTerminal> term_;
};

}  // namespace korvane::terminal::zmodem::testing
