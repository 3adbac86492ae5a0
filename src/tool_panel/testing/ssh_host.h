#pragma once

// For the tool panels' peer tests: a terminal engine on a loopback sshd of its own,
// through our SSH transport, that runs a tool's command as a panel has it run.
//
//   tool_panel::testing::SshHost host(options);
//   ASSERT_TRUE(host.running());
//   auto reply = host.exec(process_script());

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/sshd.h"
#include "terminal/testing/session_threads.h"

namespace korvane::tool_panel::testing {

class SshHost {
 public:
  explicit SshHost(testsupport::SshdOptions options = {}) : server(std::move(options)) {
    i18n::set_current_locale_value(i18n::Locale::En);
    world.trust(server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)));
  }
  SshHost(const SshHost&) = delete;
  SshHost& operator=(const SshHost&) = delete;
  ~SshHost() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, std::chrono::seconds(10)));
  }

  bool running() {
    return terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; },
        std::chrono::seconds(60));
  }
  // The reply as the transport gives it, once the session runs; none when the terminal
  // takes no command.
  std::optional<terminal::ExecReplyOutcome> exec(const std::string& command) {
    if (!running()) return std::nullopt;
    auto rx = terminal::request_remote_exec(*engine, command);
    if (!rx) return std::nullopt;
    std::optional<terminal::ExecReplyOutcome> got;
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::testing::poll_exec_reply(*rx)).has_value(); },
        std::chrono::seconds(120));
    return got;
  }
  // The same with no reply as NoAnswer, which also fails the test.
  terminal::ExecReplyOutcome reply_of(const std::string& command) {
    auto got = exec(command);
    EXPECT_TRUE(got) << command << "\n" << server.log();
    return got ? std::move(*got) : terminal::ExecReplyOutcome(terminal::exec_outcome::NoAnswer{});
  }
  // The output's bytes; the test fails without one.
  std::string bytes_of(const std::string& command) {
    auto got = reply_of(command);
    auto* out = std::get_if<terminal::ExecOutput>(&got);
    EXPECT_TRUE(out) << command << "\n" << why(got) << "\n" << server.log();
    return out ? std::move(out->bytes) : std::string();
  }
  // The output as text (each invalid sequence U+FFFD); the test fails without one.
  std::string output_of(const std::string& command) {
    auto got = terminal::decode_exec_reply(reply_of(command));
    auto* out = std::get_if<terminal::exec_outcome::Output>(&got);
    const auto* error = std::get_if<terminal::exec_outcome::Error>(&got);
    EXPECT_TRUE(out) << command << "\n" << (error ? error->text : "no answer") << "\n" << server.log();
    return out ? std::move(out->text) : std::string();
  }

  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;

 private:
  static std::string why(const terminal::ExecReplyOutcome& got) {
    const auto* error = std::get_if<terminal::exec_outcome::Error>(&got);
    return error ? error->text : std::holds_alternative<terminal::ExecOutput>(got) ? "" : "no answer";
  }
};

}  // namespace korvane::tool_panel::testing
