// Sessions whose calls a stand-in panel runs for real: in the background on the loopback
// sshd, and typed into local bash and dash.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "assistant/redact.h"
#include "assistant/request.h"
#include "assistant/session.h"
#include "assistant/testing/scripted_provider.h"
#include "assistant/testing/session_driver.h"
#include "assistant/testing/store_sql.h"
#include "ssh_terminal/testing/peer_terminal.h"
#include "terminal/command_run.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::assistant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace attempt = testing::attempt;
namespace cmd = terminal::command;
using terminal::testing::PeerTerminal;
using terminal::testing::pump_until;
using testing::Panel;
using testing::store_sql;

OutputCapture capture_of(const terminal::StreamCapture& s) {
  return {.head = s.head,
          .tail = s.tail,
          .dropped = s.total - std::min<std::uint64_t>(s.total, s.head.size() + s.tail.size())};
}

// The panel's background run: beside the shell, on the terminal's connection.
CallOutcome run_in_background(terminal::TerminalEngine& engine, const call::RunCommand& run) {
  auto [tx, rx] = terminal::make_reply<terminal::BackgroundExecReply>();
  if (!engine.command_handle()->send(cmd::BackgroundExec{command_in_folder(run.command, run.cwd), std::move(tx)}))
    return outcome::Failed{"not connected"};
  std::expected<terminal::BackgroundExecReply, base::RecvError> reply = std::unexpected(base::RecvError::Empty);
  pump_until(
      engine,
      [&] {
        reply = rx.try_recv();
        return reply || reply.error() == base::RecvError::Closed;
      },
      30s);
  if (!reply || !*reply) return outcome::Failed{"no reply"};
  const terminal::CommandResult& r = **reply;
  CommandEnding end = r.exit_code ? CommandEnding(ending::Exited{*r.exit_code}) : ending::Signal{r.signal.value_or("")};
  return outcome::CommandRun{{.command = run.command,
                              .stdout_capture = capture_of(r.output),
                              .stderr_capture = capture_of(r.error_output),
                              .ending = std::move(end)}};
}

struct PeerSessionTest : ::testing::Test {
  void SetUp() override {
    services.store = *ConversationStore::open(path);
    services.env = system_env();
    services.factory = testing::scripted_factory(script);
    settings.provider.public_id = "prov";
    settings.model = "m";
    settings.language = "English";
    settings.approval = ApprovalMode::FullAccess;
    settings.conversation = NewConversation{"peer", std::nullopt};
  }
  testsupport::TempDir dir{"korvane-assistant"};
  fs::path path = dir.path() / "assistant.db";
  std::shared_ptr<testing::ProviderScript> script = std::make_shared<testing::ProviderScript>();
  SessionServices services;
  SessionSettings settings;
  testing::Runtime runtime;
};

std::vector<ProviderEvent> asks_to_run(const std::string& command) {
  auto events = testing::call(0, "toolu_1", "run_command", compact_json(Json{{"command", command}}));
  events.push_back(testing::stopped(StopReason::ToolUse));
  return events;
}

// The real output reaches the next request fenced, with its secret removed, and the rows
// say what ran.
TEST_F(PeerSessionTest, ABackgroundRunOnTheSshdFeedsTheNextRequest) {
  PeerTerminal term(PeerTerminal::Ssh{});
  ASSERT_TRUE(term.ready()) << term.server_log();
  script->push(attempt::answer(asks_to_run("echo api_key: \"'sk_live_abcd'\"; echo warn >&2; exit 4")));
  script->push(attempt::answer({testing::text("Done."), testing::stopped(StopReason::EndTurn)}));
  Panel panel(start_session(runtime.executor(), settings, services));
  const std::string id = std::get<event::Opened>(panel.next()).conversation.public_id;
  panel.send(request::Message{{.text = "show the key setting"}});
  const auto asked = panel.until<event::CallRequested>();
  EXPECT_FALSE(asked.needs_approval) << "full access runs it at once";
  panel.send(
      request::CallResult{asked.id, run_in_background(*term.engine, std::get<call::RunCommand>(asked.call.input))});
  const auto turn = panel.turn();
  ASSERT_TRUE(std::holds_alternative<event::TurnFinished>(turn.back()));

  const auto requests = script->requests();
  const auto& result = std::get<part::ToolResult>(requests.at(1).history.back().parts.at(0));
  EXPECT_EQ(result.exit, 4);
  EXPECT_NE(result.output.find("<tool_output>"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("warn"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find(kSecretRemoved), std::string::npos) << result.output;
  const auto fenced = result.output.find("<tool_output>");
  EXPECT_EQ(result.output.find("sk_live_abcd", fenced), std::string::npos) << "only the model's own command shows it";
  EXPECT_EQ(store_sql(path, "SELECT group_concat(role) FROM messages;"), "user,assistant,tool_results,assistant\n");
  EXPECT_EQ(
      store_sql(path,
                "SELECT count(*) FROM messages WHERE role = 'tool_results' AND parts LIKE '%api_key: ''sk_live%';"),
      "0\n");
  EXPECT_EQ(store_sql(path, "SELECT public_id FROM conversations;"), id + "\n");
}

struct ShellCase {
  const char* name;
  const char* shell;
};

class TerminalRuns : public PeerSessionTest, public ::testing::WithParamInterface<ShellCase> {};

// Stop while `sleep 60` runs in the user's shell: the call is cancelled at once, the panel
// gives the run up, and the result that comes late is dropped.
TEST_P(TerminalRuns, StopDuringARunCancelsItAndDropsTheLateResult) {
  PeerTerminal term(GetParam().shell, dir.path().string());
  ASSERT_TRUE(term.ready()) << terminal::testing::all_text(*term.engine);
  script->push(attempt::answer(asks_to_run("echo star''ted; sleep 60; echo never")));
  script->push(attempt::answer({testing::text("again"), testing::stopped(StopReason::EndTurn)}));
  Panel panel(start_session(runtime.executor(), settings, services));
  panel.next();
  panel.send(request::Message{{.text = "wait a minute", .terminal_only = true}});
  const auto asked = panel.until<event::CallRequested>();

  auto [run, events] = terminal::new_terminal_run(std::get<call::RunCommand>(asked.call.input).command);
  ASSERT_TRUE(terminal::begin_command_run(*term.engine, run));
  std::atomic<bool> started = false, give_up = false, done = false;
  std::string output;
  std::thread requester([&, run = run, events = std::move(events)]() mutable {
    (void)terminal::wait_command_run(run, events, {},
                                     [&](const terminal::RunProgress& p) -> std::expected<void, std::string> {
                                       if (auto* o = std::get_if<terminal::run_event::Output>(&p)) output += o->bytes;
                                       if (output.find("started") != std::string::npos) started = true;
                                       if (give_up) return std::unexpected("the turn was stopped");
                                       return {};
                                     });
    done = true;
  });
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return started.load(); }, 30s));
  panel.send(request::Stop{});
  const auto turn = panel.turn();
  ASSERT_TRUE(std::holds_alternative<event::TurnFinished>(turn.back()));
  EXPECT_EQ(std::get<event::TurnFinished>(turn.back()).end, TurnEnd::Stopped);
  give_up = true;
  EXPECT_TRUE(pump_until(
      *term.engine, [&] { return done.load(); }, 30s));
  requester.join();

  CommandReport late{.command = "sleep 60", .ending = ending::Stopped{}, .in_terminal = true};
  late.stdout_capture.head = output;
  panel.send(request::CallResult{asked.id, outcome::CommandRun{late}});
  panel.send(request::Message{{.text = "and now?", .terminal_only = true}});
  ASSERT_TRUE(std::holds_alternative<event::TurnFinished>(panel.turn().back()));
  EXPECT_EQ(store_sql(path, "SELECT parts FROM messages WHERE role = 'tool_results';"),
            "[{\"type\":\"tool_result\",\"call_id\":\"" + asked.id +
                "\",\"status\":\"cancelled\",\"output\":\"This call did not run: the user stopped the turn.\"}]\n");
  const auto sent = script->requests().back().history;
  EXPECT_TRUE(std::get<part::Context>(sent.at(0).parts.at(0)).context.shell_only);
  term.type("echo back-$((2+2))");
  EXPECT_TRUE(term.shows("back-4")) << "the shell is the user's again";
}

INSTANTIATE_TEST_SUITE_P(Shells, TerminalRuns,
                         ::testing::Values(ShellCase{"bash", "bash --norc --noprofile"}, ShellCase{"dash", "dash"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace korvane::assistant
