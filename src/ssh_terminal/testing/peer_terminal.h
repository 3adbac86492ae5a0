#pragma once

// A real terminal for peer tests: a local shell in a pty, or a shell on the loopback sshd
// through the SSH transport, driven through the engine as the view drives it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/local_pty.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/sshd.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal::testing {

class PeerTerminal {
 public:
  // A local shell started with `shell` in `cwd`.
  PeerTerminal(std::string shell, std::string cwd) {
    i18n::set_current_locale_value(i18n::Locale::En);
    start(std::make_shared<LocalShellFactory>(LocalShellLaunch{std::move(shell), std::move(cwd), std::nullopt}));
  }
  // The user's login shell on a loopback sshd of its own.
  struct Ssh {};
  explicit PeerTerminal(Ssh, testsupport::SshdOptions options = {}) {
    i18n::set_current_locale_value(i18n::Locale::En);
    server_ = std::make_unique<testsupport::SshdServer>(std::move(options));
    world_ = std::make_unique<ssh::testing::PeerWorld>();
    world_->trust(*server_);
    start(std::make_shared<ssh_terminal::SshTransportFactory>(world_->request,
                                                              ssh::testing::plan_for(*server_, ssh::AuthKind::Key)));
  }
  ~PeerTerminal() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s)) << "the session's threads did not end";
  }

  bool running() {
    return pump_until(
        *engine, [&] { return engine->lifecycle().state == LifecycleState::Running; }, 60s);
  }
  void type(std::string_view line) { engine->write_input(std::string(line) + "\r"); }
  bool shows(std::string_view text, std::size_t times = 1, std::chrono::milliseconds limit = 60s) {
    return pump_until(
        *engine, [&] { return count_of(all_text(*engine), text) >= times; }, limit);
  }
  // A known prompt and the C locale; the login shell's own start-up may take a while.
  bool ready() {
    if (!running()) return false;
    type("PS1='$ '; export LC_ALL=C; echo rea''dy");
    return shows("ready", 1, 150s);
  }
  std::string server_log() const { return server_ ? server_->log() : std::string(); }

  std::unique_ptr<TerminalEngine> engine;
  std::function<void(const TerminalUiEvent&)> on_event;

 private:
  void start(std::shared_ptr<TransportFactory> factory) {
    engine = std::make_unique<TerminalEngine>(std::move(factory));
    engine->on_ui_event = [this](const TerminalUiEvent& e) {
      if (on_event) on_event(e);
    };
  }
  std::unique_ptr<testsupport::SshdServer> server_;
  std::unique_ptr<ssh::testing::PeerWorld> world_;
};

}  // namespace korvane::terminal::testing
