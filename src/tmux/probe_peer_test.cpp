// The tmux probe and the session commands through our SSH transport on a loopback sshd:
// the terminal and the probe share one connection, so the probe finds the terminal's own
// tty, and a tmux typed into the terminal becomes its current session.
#include <gtest/gtest.h>

#include <filesystem>

#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "tmux/commands.h"
#include "tmux/listing.h"
#include "terminal/testing/session_threads.h"

namespace korvane::tmux {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct TmuxHost {
  TmuxHost() : dir("korvane-tmux") {
    i18n::set_current_locale_value(i18n::Locale::En);
    fs::create_directories(dir.path() / "home");
    testsupport::SshdOptions options;
    options.extra_config.push_back("SetEnv TMUX_TMPDIR=" + dir.path().string() +
                                   " HOME=" + (dir.path() / "home").string());
    server.emplace(std::move(options));
    world.trust(*server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key)));
  }
  ~TmuxHost() {
    testsupport::run({"env", "TMUX_TMPDIR=" + dir.path().string(), "tmux", "kill-server"});
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s));
  }
  bool running() {
    return terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s);
  }
  std::string output_of(const std::string& command) {
    auto rx = terminal::request_remote_exec(*engine, command);
    EXPECT_TRUE(rx);
    if (!rx) return {};
    std::optional<terminal::ExecOutcome> got;
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::testing::poll_exec_output(*rx)).has_value(); }, 60s);
    const auto* out = got ? std::get_if<terminal::exec_outcome::Output>(&*got) : nullptr;
    EXPECT_TRUE(out) << command;
    return out ? out->text : std::string();
  }
  TmuxVerdict probe() { return classify_tmux_reply(terminal::exec_outcome::Output{output_of(tmux_probe_command())}); }
  // Probes until `done` holds for the listing (tmux takes a moment after a command).
  TmuxListing listing_when(const std::function<bool(const TmuxListing&)>& done) {
    TmuxListing last;
    for (int i = 0; i < 100; ++i) {
      auto verdict = probe();
      if (auto* listing = std::get_if<TmuxListing>(&verdict)) {
        last = *listing;
        if (done(last)) return last;
      }
      terminal::testing::pump_until(
          *engine, [] { return false; }, 100ms);
    }
    ADD_FAILURE() << "the listing never got there: " << output_of(tmux_probe_command());
    return last;
  }
  const TmuxSession* named(const TmuxListing& listing, std::string_view name) {
    for (const auto& s : listing.sessions)
      if (s.name == name) return &s;
    return nullptr;
  }

  testsupport::TempDir dir;
  std::optional<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
};

TEST(TmuxProbePeer, TheSixActionsDriveTheTerminalsOwnSession) {
  TmuxHost host;
  ASSERT_TRUE(host.running()) << host.server->log();
  // No server yet: a listing without sessions, and the terminal's tty.
  const auto first = host.listing_when([](const TmuxListing& l) { return l.terminal_tty.has_value(); });
  EXPECT_TRUE(first.sessions.empty());
  EXPECT_EQ(first.current_session, std::nullopt);
  EXPECT_TRUE(first.version.starts_with("tmux ")) << first.version;
  const std::string tty = first.terminal_tty.value_or("");
  ASSERT_TRUE(is_terminal_tty(tty)) << tty;

  // New, typed: tmux takes over the terminal, in the session "work".
  ASSERT_TRUE(host.engine->send_command_text(typed_new_session("work"), true, true));
  auto in_work = host.listing_when([&](const TmuxListing& l) {
    const auto* work = host.named(l, "work");
    return work && l.current_session == work->id;
  });
  const std::string work = host.named(in_work, "work")->id;
  EXPECT_EQ(in_work.terminal_tty, tty);

  // New from inside tmux: a side command, which switches the terminal's client.
  const auto created = host.output_of(*tmux_new_session_command("second", tty));
  EXPECT_EQ(describe_tmux_error(created), std::nullopt) << created;
  auto in_second = host.listing_when([&](const TmuxListing& l) {
    const auto* second = host.named(l, "second");
    return second && l.current_session == second->id;
  });
  const std::string second = host.named(in_second, "second")->id;
  EXPECT_EQ(describe_tmux_error(host.output_of(*tmux_new_session_command("second", tty))), "duplicate session: second");

  // Attach from inside tmux: the client switches back.
  EXPECT_EQ(describe_tmux_error(host.output_of(*tmux_switch_command(tty, work))), std::nullopt);
  host.listing_when([&](const TmuxListing& l) { return l.current_session == work; });

  // Rename, then end the session no client shows.
  EXPECT_EQ(describe_tmux_error(host.output_of(*tmux_rename_command(second, "spare"))), std::nullopt);
  auto renamed = host.listing_when([&](const TmuxListing& l) { return host.named(l, "spare") != nullptr; });
  EXPECT_EQ(host.named(renamed, "spare")->id, second);
  EXPECT_EQ(describe_tmux_error(host.output_of(*tmux_kill_command(second))), std::nullopt);
  const std::string listed =
      host.output_of("sh -c 'TMUX_TMPDIR=" + host.dir.path().string() + " tmux ls -F \"#{session_name}\"'");
  EXPECT_EQ(listed, "work\n");

  // Detach: the terminal's shell is back, the session goes on without a client.
  EXPECT_EQ(describe_tmux_error(host.output_of(*tmux_detach_command(tty))), std::nullopt);
  auto detached = host.listing_when([&](const TmuxListing& l) { return !l.current_session && host.named(l, "work"); });
  EXPECT_EQ(host.named(detached, "work")->attached, 0u);
  EXPECT_EQ(host.output_of("sh -c 'TMUX_TMPDIR=" + host.dir.path().string() + " tmux list-clients'"), "");

  // Attach, typed, from the shell again.
  ASSERT_TRUE(host.engine->send_command_text(typed_attach(work, "work"), true, true));
  host.listing_when([&](const TmuxListing& l) { return l.current_session == work; });
}

}  // namespace
}  // namespace korvane::tmux
