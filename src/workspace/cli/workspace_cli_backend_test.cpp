// The command-line backend's secret question, and when the server may serve.
#include "workspace/cli/workspace_cli_backend.h"
#include "workspace/cli/cli_server_binding.h"
#include "workspace/cli/cli_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/startup/instance_id.h"
#include "i18n/i18n.h"
#include "cli/cli_server.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::workspace {
namespace {

// A store that fails every read, as a locked keyring does.
struct RefusingStore final : keychain::CredentialStore {
  std::expected<std::optional<base::SecretString>, std::string> get(const keychain::SecretId&) override {
    return std::unexpected(std::string("the system keychain is locked or denied access"));
  }
  std::expected<void, std::string> store(const keychain::SecretId&, const base::SecretString&) override { return {}; }
  std::expected<void, std::string> forget(const keychain::SecretId&) override { return {}; }
  // Claims to be available, so the failed read is the only sign of trouble the backend can get.
  bool available() const override { return true; }
};

// The port is part of the key: a password saved for port 22 must not answer for 2222. An empty
// context and no SFTP factory are enough, since the question touches only the store.
TEST(CliBackend, SaysWhetherASecretIsSavedWithoutHandingItOut) {
  auto store = std::make_shared<keychain::MemoryCredentialStore>();
  ASSERT_TRUE(store->store(keychain::SecretId::password("ops", "db", 22), base::SecretString("hunter2")));
  WorkspaceCliBackend backend({}, nullptr, store);
  EXPECT_EQ(backend.has_saved_secret(keychain::SecretId::password("ops", "db", 22)), true);
  EXPECT_EQ(backend.has_saved_secret(keychain::SecretId::password("ops", "db", 2222)), false);
  // The store's own error text has to come through unchanged; a locked keychain must not look like
  // a secret that was never saved.
  WorkspaceCliBackend refusing({}, nullptr, std::make_shared<RefusingStore>());
  auto failed = refusing.has_saved_secret(keychain::SecretId::credential("7"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the system keychain is locked or denied access");
}

// Output that is thrown away: the refusals are the point.
struct NoOutput final : cli::CliOutput {
  // True tells the caller that the command is still reading.
  bool write(int, std::string_view) override { return true; }
};

// A command for an open terminal goes through the server's queue; one admitted while the
// companion served but taken after it was turned off is refused and never typed.
TEST(CliBackend, ATerminalRunQueuedBeforeTurningOffIsNeverBegun) {
  using namespace std::chrono_literals;
  testsupport::TempDir runtime("korvane-runtime");
  // Set before the server starts and restored only after it is gone, since locals are destroyed in
  // reverse order.
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir data("korvane-data");
  auto server =
      cli::CliServer::start(startup::instance_pipe_name(data.path()), startup::instance_lock_path(data.path()), [] {});
  ASSERT_TRUE(server) << server.error().message;
  std::atomic<int> begun = 0;
  // Counts each call and then refuses, so the test needs no real terminal. The counter is what
  // shows whether a run got as far as being begun.
  BeginHostRun begin = [&](std::uint64_t,
                           const std::shared_ptr<terminal::CommandRun>&) -> std::expected<void, TerminalRunRefusal> {
    ++begun;
    return std::unexpected(NoHostTerminal::NoTerminal);
  };
  // The backend and the server share one queue: the backend puts runs in, and the test takes them
  // out through the server as the UI thread would.
  WorkspaceCliBackend backend({}, nullptr, std::make_shared<keychain::MemoryCredentialStore>(), begin,
                              (*server)->terminal_runs());
  // The waker's calls are counted so that run_once can tell when its own run has entered the
  // queue.
  std::atomic<int> queued = 0;
  (*server)->terminal_runs()->set_waker([&] { ++queued; });
  cli::CliHostEntry entry;
  entry.host.id = 7;
  entry.summary.id = "7";

  // Starts the request's thread and waits until its run is queued.
  auto run_once = [&](std::expected<std::int32_t, cli::CliError>& result) {
    // Read before the thread starts; read afterwards, it could already include the new run, and
    // the wait would then time out.
    const int before = queued.load();
    // Writes through the reference to the caller's variable, which must therefore outlive the
    // thread and may be read only after the join.
    std::thread request([&] {
      NoOutput output;
      result = backend.run_cli_in_terminal(entry, "uptime", output);
    });
    // EXPECT and not ASSERT, because the lambda returns the thread and a fatal assertion needs a
    // function returning void.
    EXPECT_TRUE(testsupport::wait_until([&] { return queued.load() > before; }, 5s));
    return request;
  };

  // Served: the UI side takes it and begins it in the host's terminal.
  (*server)->set_serving(true);
  {
    // Starts as a success, so the refusal checked below can only have been written by the
    // request's thread.
    std::expected<std::int32_t, cli::CliError> outcome = 0;
    auto* result = &outcome;
    std::thread request = run_once(outcome);
    // This thread stands in for the UI thread.
    auto pending = (*server)->take_pending_terminal_run();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->host, 7u);
    // Leads to the function above, whose refusal travels back to the waiting request and lets the
    // join return.
    pending->start(true);
    request.join();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().code, cli::CliErrorCode::NoTerminal);
    EXPECT_EQ(begun.load(), 1);
  }
  // Turned off while it waits: refused at once as not connected.
  {
    std::expected<std::int32_t, cli::CliError> outcome = 0;
    auto* result = &outcome;
    std::thread request = run_once(outcome);
    (*server)->set_serving(false);
    // Returns although nobody took the run: turning the server off is what releases the request.
    request.join();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().code, cli::CliErrorCode::NoTerminal);
    // The code is the same NoTerminal as in the served case, so the message is what tells the two
    // refusals apart.
    EXPECT_EQ(result->error().message, i18n::localize("cli.terminal.not_connected").toStdString());
    // The refused run must not stay behind in the queue, where a later take could still begin it.
    EXPECT_FALSE((*server)->take_pending_terminal_run());
  }
  // Queued while off (the lock closed between admission and hand-over): the take refuses it.
  {
    std::expected<std::int32_t, cli::CliError> outcome = 0;
    auto* result = &outcome;
    // Serving is still off from the block before, yet the run does enter the queue; it is the take
    // that turns it away and releases the request.
    std::thread request = run_once(outcome);
    EXPECT_FALSE((*server)->take_pending_terminal_run());
    request.join();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message, i18n::localize("cli.terminal.not_connected").toStdString());
  }
  // The one call counted is that of the served run at the start.
  EXPECT_EQ(begun.load(), 1) << "nothing typed once the companion was off";
}

TEST(CliBackend, ServesOnlyWhenOnAndWhileLockedOnlyWhenAllowed) {
  struct Case {
    bool enabled, allow, locked, unknown, serves;
  };
  // The allowance matters only while locked: the first row serves without it, the second is the
  // same but locked and does not. The last row differs from the third only in the unknown state,
  // which alone turns serving off.
  const Case cases[] = {{true, false, false, false, true},
                        {true, false, true, false, false},
                        {true, true, true, false, true},
                        {false, true, false, false, false},
                        {false, true, true, false, false},
                        // The lock's record loading, or failed to load: off even where allowed.
                        {true, true, true, true, false}};
  for (const auto& c : cases)
    EXPECT_EQ(cli_may_serve(c.enabled, c.allow, c.locked, c.unknown), c.serves)
        << c.enabled << c.allow << c.locked << c.unknown;
}

TEST(CliBackend, ASignalsExitCodeIsThatOfAShellOr255) {
  // Names with and without the prefix are mixed on purpose to cover both. USR2 and BUS are real
  // signals that the table leaves out, so they give 255.
  const std::pair<std::string_view, int> cases[] = {{"TERM", 143}, {"SIGKILL", 137}, {"SIGINT", 130}, {"PIPE", 141},
                                                    {"USR2", 255}, {"BUS", 255},     {"", 255},       {"term", 255}};
  for (const auto& [name, code] : cases) EXPECT_EQ(signal_exit_code(name), code) << name;
}

TEST(CliTransfer, RemotePathsAreTakenAsTheLoginsFolderSeesThem) {
  // Only the outer white space goes: "~/a b" keeps its inner space. Parent steps are not resolved,
  // merely prefixed, so "../x" becomes "./../x".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"~", "."},     {"~/a b", "./a b"}, {" /tmp/x \t", "/tmp/x"}, {"var/log", "./var/log"},
      {"..", "./.."}, {"../x", "./../x"}, {"~user", "./~user"},     {".", "."},
      {"./x", "./x"}, {"/", "/"},
  };
  for (const auto& [given, taken] : cases) {
    auto resolved = resolve_cli_remote_path(given);
    // Fatal, because the next line reads the value, which a refused path does not have.
    ASSERT_TRUE(resolved) << given;
    EXPECT_EQ(*resolved, taken) << given;
  }
  // The first is made of Unicode white space alone, an ideographic space between two plain ones,
  // and trims to nothing. The second needs its explicit length of 3: without it the view would
  // stop at the NUL and hold just "a", a valid name.
  for (std::string_view refused : {std::string_view(" \u3000 "), std::string_view("a\0b", 3)}) {
    auto resolved = resolve_cli_remote_path(refused);
    ASSERT_FALSE(resolved) << refused;
    EXPECT_EQ(resolved.error().code, cli::CliErrorCode::BadRequest);
  }
}

}  // namespace
}  // namespace korvane::workspace
