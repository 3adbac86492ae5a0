#include "assistant/session.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/request.h"
#include "assistant/testing/scripted_provider.h"
#include "assistant/testing/session_driver.h"
#include "assistant/testing/store_sql.h"
#include "assistant/turn.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::assistant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Panel;
using testing::Runtime;
using testing::store_sql;
namespace attempt = testing::attempt;

std::vector<ProviderEvent> join(std::vector<std::vector<ProviderEvent>> parts) {
  std::vector<ProviderEvent> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

request::Message says(std::string text) {
  return {UserRequest{.text = std::move(text), .os = "Debian", .user = "deploy", .cwd = "/srv"}};
}

outcome::CommandRun ran(std::string command, std::string output, std::int64_t code = 0) {
  CommandReport report{.command = std::move(command), .ending = ending::Exited{code}};
  report.stdout_capture.head = std::move(output);
  return {std::move(report)};
}

std::string run_command_args(const std::string& command) {
  return compact_json(Json{{"command", command}});
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ConversationStore::open(path_);
    ASSERT_TRUE(opened);
    services_.store = *opened;
    services_.env = system_env();
    services_.factory = testing::scripted_factory(script_);
    settings_.provider.public_id = "prov";
    settings_.model = "model-x";
    settings_.language = "English";
    settings_.conversation = NewConversation{"web-1", "host-1"};
  }

  Panel start() { return start(settings_); }
  Panel start(SessionSettings settings) {
    return Panel(start_session(runtime_.executor(), std::move(settings), services_));
  }
  // A new conversation with one completed turn, for tests that reopen it.
  std::string stored_conversation() {
    script_->push(attempt::answer({testing::text("hello"), testing::stopped(StopReason::EndTurn)}));
    Panel panel = start();
    const auto opened = std::get<event::Opened>(panel.next());
    panel.send(says("hi"));
    panel.turn();
    panel.drop();
    EXPECT_TRUE(testsupport::wait_until([&] { return panel.queue().closed(); }, 10s));
    return opened.conversation.public_id;
  }

  testsupport::TempDir dir_;
  fs::path path_ = dir_.path() / "assistant.db";
  std::shared_ptr<testing::ProviderScript> script_ = std::make_shared<testing::ProviderScript>();
  SessionServices services_;
  SessionSettings settings_;
  Runtime runtime_;
};

template <class E>
std::size_t count_of(const std::vector<SessionEvent>& events) {
  return std::count_if(events.begin(), events.end(), [](const auto& e) { return std::holds_alternative<E>(e); });
}

TurnEnd end_of(const std::vector<SessionEvent>& events) {
  const auto* end = std::get_if<event::TurnFinished>(&events.back());
  EXPECT_TRUE(end) << "the turn failed";
  return end ? end->end : TurnEnd::None;
}

// --- The event queue ---------------------------------------------------------------------

TEST(EventQueue, JoinsDeltasOfOneKindNotYetTaken) {
  EventQueue q;
  int wakes = 0;
  q.set_wake([&] { ++wakes; });
  q.post(event::TextDelta{"a"});
  q.post(event::TextDelta{"b"});
  q.post(event::TextDelta{"c"});
  q.post(event::ReasoningDelta{"r"});
  q.post(event::TextDelta{"d"});
  EXPECT_EQ(wakes, 1) << "woken only as it turned non-empty";
  EXPECT_EQ(std::get<event::TextDelta>(*q.take()).text, "abc");
  EXPECT_EQ(std::get<event::ReasoningDelta>(*q.take()).text, "r");
  q.post(event::TextDelta{"e"}) /* joins the one still queued */;
  EXPECT_EQ(std::get<event::TextDelta>(*q.take()).text, "de");
  q.post(event::TextDelta{"f"});
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(std::get<event::TextDelta>(*q.take()).text, "f") << "a delta after the last was taken starts anew";
  EXPECT_FALSE(q.take());
  q.post(event::RequestStarted{});
  q.close();
  EXPECT_EQ(wakes, 4);
  EXPECT_TRUE(q.closed());
  EXPECT_TRUE(q.take()) << "what was queued stays takeable";
}

// --- Retries -----------------------------------------------------------------------------

TEST(RetryRule, RetriesOnlyWhatMayPassOnItsOwn) {
  using K = ProviderErrorKind;
  struct Case {
    K kind;
    std::optional<std::uint16_t> status;
    bool retried;
  };
  const std::vector<Case> cases{
      {K::RateLimited, 429, true},
      {K::Quota, 429, false},
      {K::Server, 503, true},
      {K::Server, 501, false},
      {K::Server, std::nullopt, true},
      {K::BadRequest, 408, true},
      {K::BadRequest, 400, false},
      {K::Overloaded, 529, true},
      {K::Network, std::nullopt, true},
      {K::Timeout, std::nullopt, true},
      {K::KeyRejected, 401, false},
      {K::Context, 400, false},
      {K::Protocol, std::nullopt, false},
      {K::BadRequest, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_retryable({.kind = c.kind, .status = c.status}), c.retried)
        << static_cast<int>(c.kind) << " " << c.status.value_or(0);
}

TEST(RetryRule, BacksOffWithinTwentyPercentOrAsTheServiceSays) {
  const ProviderError plain{.kind = ProviderErrorKind::Overloaded};
  for (std::uint32_t attempt = 0; attempt < 4; ++attempt) {
    const std::int64_t base = 1000 << attempt;
    EXPECT_EQ(retry_delay(plain, attempt, 0).count(), base * 4 / 5) << attempt;
    EXPECT_EQ(retry_delay(plain, attempt, 200).count(), base) << attempt;
    EXPECT_EQ(retry_delay(plain, attempt, 400).count(), base * 6 / 5) << attempt;
    for (std::uint64_t r : {1ull, 123456789ull, ~0ull}) {
      const auto d = retry_delay(plain, attempt, r).count();
      EXPECT_GE(d, base * 4 / 5);
      EXPECT_LE(d, base * 6 / 5);
    }
  }
  EXPECT_EQ(retry_delay({.retry_after = 60s}, 3, 0), 60s);
  EXPECT_EQ(retry_delay({.retry_after = 61s}, 0, 200), 1s) << "too long a Retry-After is not waited for";
}

TEST(ContextCheck, TrimsFromThreeQuartersAndIsFullAtNineTenths) {
  struct Case {
    std::int64_t used;
    ContextCheck check;
  };
  const std::vector<Case> cases{{74'999, ContextCheck::Room},
                                {75'000, ContextCheck::Trim},
                                {89'999, ContextCheck::Trim},
                                {90'000, ContextCheck::Full}};
  for (const auto& c : cases)
    EXPECT_EQ(check_context({.input = c.used - 1000, .output = 400, .cache_read = 500, .cache_write = 100}, 100'000),
              c.check)
        << c.used;
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(check_context({huge, huge, huge, huge}, ~0ull), ContextCheck::Full) << "no wrap at the top";
  EXPECT_EQ(check_context({-5, 0, 0, 0}, 10), ContextCheck::Room);
}

// --- Sessions ----------------------------------------------------------------------------

// The model asks for a command; its real result, fenced and redacted, is in the next request.
TEST_F(SessionTest, AFullTurnRunsACallAndSavesEveryMessage) {
  script_->push(attempt::answer(join({{testing::reasoning("look"), testing::text("Checking.")},
                                      testing::call(0, "toolu_1", "run_command", run_command_args("cat /etc/app.conf")),
                                      {testing::usage(100, 20), testing::stopped(StopReason::ToolUse)}}),
                                Json::array({{{"type", "text"}}})));
  script_->push(attempt::answer(
      {testing::text("All fine."), testing::usage(150, 5, 10, 1), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  const auto opened = std::get<event::Opened>(panel.next());
  const std::string id = opened.conversation.public_id;
  ASSERT_TRUE(panel.send(says("Is the app configured?\nthanks")));

  const auto asked = panel.until<event::CallRequested>();
  EXPECT_EQ(asked.id, "c1_0");
  EXPECT_EQ(std::get<call::RunCommand>(asked.call.input).command, "cat /etc/app.conf");
  EXPECT_TRUE(std::holds_alternative<always::Command>(asked.always));
  EXPECT_TRUE(asked.needs_approval) << "ask mode asks";
  EXPECT_FALSE(asked.call.risky());
  panel.send(request::CallResult{"c1_0", ran("cat /etc/app.conf", "port=80\npassword=hunter2secret\n")});
  const auto rest = panel.turn();
  EXPECT_EQ(end_of(rest), TurnEnd::None);
  EXPECT_EQ(panel.seen(),
            "Opened MessageAdded RequestStarted ReasoningDelta TextDelta MessageAdded UsageReported CallRequested "
            "CallStatusChanged MessageAdded RequestStarted TextDelta MessageAdded UsageReported TurnFinished ");
  const auto& usage = std::get<event::UsageReported>(rest[rest.size() - 2]);
  EXPECT_EQ(usage.totals, (UsageTotals{250, 25, 10, 1}));
  EXPECT_EQ(usage.context_used, 166u);
  EXPECT_EQ(usage.context_window, script_->window);

  const auto requests = script_->requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& results = requests[1].history.back();
  ASSERT_EQ(results.role, MessageRole::ToolResults);
  const auto& result = std::get<part::ToolResult>(results.parts.at(0));
  EXPECT_EQ(result.call_id, "c1_0");
  EXPECT_NE(result.output.find("<tool_output>"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("port=80"), std::string::npos);
  EXPECT_EQ(result.output.find("hunter2secret"), std::string::npos) << result.output;
  EXPECT_EQ(requests[0].tools.size(), 2u) << "read_file only where background runs are allowed";
  EXPECT_EQ(std::get<part::Context>(requests[0].history[0].parts[0]).context,
            (HostContext{.os = "Debian", .user = "deploy", .cwd = "/srv"}));

  EXPECT_EQ(
      store_sql(path_, "SELECT title, model, provider_public_id FROM conversations WHERE public_id = '" + id + "';"),
      "Is the app configured?|model-x|prov\n");
  EXPECT_EQ(store_sql(path_, "SELECT seq, role, stop, raw_source IS NOT NULL FROM messages ORDER BY seq;"),
            "0|user||0\n1|assistant|tool_use|1\n2|tool_results||0\n3|assistant|end_turn|0\n");
}

// Stop ends a stream at once and keeps what came; the session serves the next turn.
TEST_F(SessionTest, StopWhileStreamingKeepsThePartialAnswer) {
  script_->push(attempt::stall({testing::reasoning("hmm"), testing::text("The disk is ")}));
  script_->push(attempt::answer({testing::text("again"), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  panel.next();
  panel.send(says("disk?"));
  EXPECT_EQ(panel.until<event::TextDelta>().text, "The disk is ");
  // While the answer streams, a change of approval applies at once and a message is lost.
  panel.send(request::SetApproval{ApprovalMode::FullAccess});
  panel.send(says("lost"));
  EXPECT_EQ(panel.until<event::ApprovalChanged>().mode, ApprovalMode::FullAccess);
  panel.send(request::Stop{});
  const auto turn = panel.turn();
  EXPECT_EQ(end_of(turn), TurnEnd::Stopped);
  const auto& added = std::get<event::MessageAdded>(turn[turn.size() - 2]).message;
  EXPECT_EQ(added.parts,
            (std::vector<Part>{part::Thinking{"hmm"}, part::Text{"The disk is "}, part::Notice{NoticeKind::Stopped}}));
  EXPECT_FALSE(added.stop);
  EXPECT_EQ(store_sql(path_, "SELECT count(*) FROM messages;"), "2\n");

  panel.send(says("again?"));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::None);
  EXPECT_EQ(store_sql(path_,
                      "SELECT approval FROM conversations; SELECT count(*) FROM messages WHERE parts LIKE "
                      "'%lost%';"),
            "full_access\n0\n");
}

TEST_F(SessionTest, StopInARetryWaitKeepsOnlyTheNotice) {
  script_->push(attempt::fail({.kind = ProviderErrorKind::RateLimited, .status = 429, .retry_after = 60s},
                              {testing::text("lost")}));
  Panel panel = start();
  panel.next();
  panel.send(says("x"));
  const auto retry = panel.until<event::RetryScheduled>();
  EXPECT_EQ(retry.attempt, 1u);
  EXPECT_EQ(retry.of, 4u);
  EXPECT_EQ(retry.delay, 60s);
  panel.send(request::Stop{});
  const auto turn = panel.turn();
  EXPECT_EQ(end_of(turn), TurnEnd::Stopped);
  EXPECT_EQ(std::get<event::MessageAdded>(turn[turn.size() - 2]).message.parts,
            (std::vector<Part>{part::Notice{NoticeKind::Stopped}}));
}

// Stop in the tool phase cancels what is still pending; a late result is dropped.
TEST_F(SessionTest, StopWhileCallsRunCancelsThePendingOnes) {
  script_->push(attempt::answer(join({testing::call(0, "a", "run_command", run_command_args("uptime")),
                                      testing::call(1, "b", "run_command", run_command_args("sleep 60")),
                                      testing::call(2, "c", "read_file", R"({"path":"/etc/hosts"})")})));
  script_->push(attempt::answer({testing::text("next"), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  panel.next();
  panel.send(says("go"));
  const auto first = panel.until<event::CallRequested>();
  const auto second = panel.until<event::CallRequested>();
  const auto invalid = panel.until<event::CallStatusChanged>();
  EXPECT_EQ(invalid.id, "c1_2");
  EXPECT_EQ(invalid.status, CallStatus::Error) << "read_file is not offered here";
  panel.send(request::CallResult{first.id, ran("uptime", "up 3 days")});
  EXPECT_EQ(panel.until<event::CallStatusChanged>().id, first.id);
  panel.send(request::Stop{});
  const auto turn = panel.turn();
  EXPECT_EQ(end_of(turn), TurnEnd::Stopped);
  EXPECT_EQ(count_of<event::CallStatusChanged>(turn), 0u) << "the cancelled call is told in the message";
  const auto& results = std::get<event::MessageAdded>(turn[turn.size() - 2]).message;
  ASSERT_EQ(results.parts.size(), 3u);
  EXPECT_EQ(std::get<part::ToolResult>(results.parts[0]).status, CallStatus::Ok);
  EXPECT_EQ(std::get<part::ToolResult>(results.parts[1]).status, CallStatus::Cancelled);
  EXPECT_EQ(std::get<part::ToolResult>(results.parts[1]).output, kStoppedCallText);
  EXPECT_EQ(std::get<part::ToolResult>(results.parts[2]).status, CallStatus::Error);
  EXPECT_NE(std::get<part::ToolResult>(results.parts[2]).output.find("Call the tool again with valid input."),
            std::string::npos);

  panel.clear_log();
  panel.send(request::CallResult{second.id, ran("sleep 60", "late")});
  panel.send(says("and now?"));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::None);
  EXPECT_EQ(panel.seen(), "MessageAdded RequestStarted TextDelta MessageAdded TurnFinished ");
  EXPECT_EQ(store_sql(path_, "SELECT count(*) FROM messages WHERE parts LIKE '%late%';"), "0\n");
}

TEST_F(SessionTest, DroppingTheHandleStopsSavesAndCloses) {
  script_->push(attempt::stall({testing::text("half")}));
  Panel panel = start();
  panel.next();
  panel.send(says("x"));
  panel.until<event::TextDelta>();
  panel.drop();
  ASSERT_TRUE(testsupport::wait_until([&] { return panel.queue().closed(); }, 10s));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::Stopped);
  EXPECT_EQ(store_sql(path_, "SELECT role, parts FROM messages ORDER BY seq;"),
            "user|[{\"type\":\"context\",\"context\":{\"os\":\"Debian\",\"user\":\"deploy\",\"cwd\":\"/srv\","
            "\"shell_only\":false,\"restarted\":false}},"
            "{\"type\":\"text\",\"text\":\"x\"}]\n"
            "assistant|[{\"type\":\"text\",\"text\":\"half\"},{\"type\":\"notice\",\"kind\":\"stopped\"}]\n");
}

TEST_F(SessionTest, AClosedSessionRefusesRequests) {
  settings_.conversation = std::string("gone");
  Panel panel = start();
  const auto failed = std::get<event::TurnFailed>(panel.next());
  EXPECT_TRUE(std::holds_alternative<failure::ConversationGone>(failed.failure));
  ASSERT_TRUE(testsupport::wait_until([&] { return panel.queue().closed(); }, 10s));
  EXPECT_FALSE(panel.send(says("hello?")));
  EXPECT_FALSE(panel.queue().take()) << "only TurnFailed";
}

// Answers that keep asking for more end the turn at the 30th request.
TEST_F(SessionTest, ATurnMakesAtMostThirtyRequests) {
  script_->push_n(attempt::answer({testing::text("more"), testing::stopped(StopReason::PauseTurn)}), 31);
  Panel panel = start();
  panel.next();
  panel.send(says("long job"));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::StepLimit);
  EXPECT_EQ(script_->request_count(), 30u);
}

// Fifteen command runs end the turn before the next request; fourteen do not.
TEST_F(SessionTest, FifteenCommandRunsEndTheTurn) {
  for (const std::size_t runs : {14u, 15u}) {
    SCOPED_TRACE(runs);
    script_ = std::make_shared<testing::ProviderScript>();
    services_.factory = testing::scripted_factory(script_);
    std::vector<ProviderEvent> calls;
    for (std::size_t i = 0; i < runs; ++i) {
      auto one = testing::call(i, "p" + std::to_string(i), "run_command", run_command_args("true"));
      calls.insert(calls.end(), one.begin(), one.end());
    }
    script_->push(attempt::answer(calls));
    script_->push(attempt::answer({testing::text("done"), testing::stopped(StopReason::EndTurn)}));
    Panel panel = start();
    panel.next();
    panel.send(says("run them"));
    for (std::size_t i = 0; i < runs; ++i) {
      const auto asked = panel.until<event::CallRequested>();
      panel.send(request::CallResult{asked.id, ran("true", "")});
    }
    EXPECT_EQ(end_of(panel.turn()), runs == 15 ? TurnEnd::StepLimit : TurnEnd::None);
    EXPECT_EQ(script_->request_count(), runs == 15 ? 1u : 2u);
  }
}

// The last answer's usage against the window decides whether old output is left out, or
// whether the conversation is full; the user's message is kept either way.
TEST_F(SessionTest, AFillingContextTrimsThenEndsTurns) {
  script_->window = 1000;
  const auto answer = [](std::int64_t used) {
    return attempt::answer({testing::text("ok"), testing::usage(used, 0), testing::stopped(StopReason::EndTurn)});
  };
  script_->push(answer(800));
  script_->push(answer(800));
  script_->push(answer(750));
  script_->push(answer(900));
  Panel panel = start();
  panel.next();
  panel.send(says("one"));
  panel.turn();
  panel.send(says("two"));
  auto second = panel.turn();
  EXPECT_EQ(count_of<event::OutputTrimmed>(second), 0u) << "two user messages are too few to cut";
  panel.send(says("three"));
  auto third = panel.turn();
  ASSERT_EQ(count_of<event::OutputTrimmed>(third), 1u);
  EXPECT_EQ(std::get<event::OutputTrimmed>(third[1]).before_seq, 2) << "the second-to-last user message";
  EXPECT_EQ(script_->requests().back().elided_before_seq, 2);
  panel.send(says("four"));
  panel.turn();
  panel.send(says("five"));
  const auto full = panel.turn();
  EXPECT_EQ(end_of(full), TurnEnd::ContextFull);
  EXPECT_EQ(script_->request_count(), 4u);
  EXPECT_EQ(store_sql(path_, "SELECT count(*), max(seq) FROM messages; SELECT elided_before_seq FROM conversations;"),
            "9|8\n4\n")
      << "75 % exactly moves the cut to the newest second-to-last user message";
}

TEST_F(SessionTest, AnAnswerCutByTheOutputLimitLosesItsCalls) {
  script_->push(attempt::answer(join({{testing::text("Let me run")},
                                      testing::call(0, "p", "run_command", R"({"command":"ls)"),
                                      {testing::stopped(StopReason::MaxTokens)}}),
                                Json::array()));
  Panel panel = start();
  panel.next();
  panel.send(says("x"));
  const auto turn = panel.turn();
  EXPECT_EQ(end_of(turn), TurnEnd::MaxTokens);
  EXPECT_EQ(count_of<event::CallRequested>(turn), 0u);
  const auto& answer = std::get<event::MessageAdded>(turn[turn.size() - 2]).message;
  EXPECT_EQ(answer.parts, (std::vector<Part>{part::Text{"Let me run"}}));
  EXPECT_FALSE(answer.raw);
}

TEST_F(SessionTest, RetriesFourTimesThenFailsAndSavesTheMessage) {
  const testing::Attempt failing = attempt::fail(
      {.kind = ProviderErrorKind::Server, .detail = "busy", .status = 503, .retry_after = 1ms}, {testing::text("x")});
  script_->push_n(failing, 4);
  script_->push(attempt::answer({testing::text("fine"), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  panel.next();
  panel.send(says("first"));
  const auto recovered = panel.turn();
  EXPECT_EQ(end_of(recovered), TurnEnd::None);
  EXPECT_EQ(count_of<event::RetryScheduled>(recovered), 4u);
  EXPECT_EQ(count_of<event::RequestStarted>(recovered), 5u);
  EXPECT_EQ(std::get<event::MessageAdded>(recovered[recovered.size() - 2]).message.parts,
            (std::vector<Part>{part::Text{"fine"}}))
      << "a retry starts a fresh answer";

  script_->push_n(failing, 5);
  panel.send(says("second"));
  const auto failed = panel.turn();
  ASSERT_TRUE(std::holds_alternative<event::TurnFailed>(failed.back()));
  const auto& error = std::get<failure::Provider>(std::get<event::TurnFailed>(failed.back()).failure).error;
  EXPECT_EQ(error.detail, "busy");
  EXPECT_EQ(count_of<event::TurnFinished>(failed), 0u);
  EXPECT_EQ(store_sql(path_, "SELECT group_concat(role) FROM messages;"), "user,assistant,user\n");
}

TEST_F(SessionTest, AFailureThatWillNotPassIsNotRetried) {
  script_->push(attempt::fail({.kind = ProviderErrorKind::Quota, .status = 429}));
  Panel panel = start();
  panel.next();
  panel.send(says("x"));
  const auto turn = panel.turn();
  EXPECT_TRUE(std::holds_alternative<event::TurnFailed>(turn.back()));
  EXPECT_EQ(script_->request_count(), 1u);
}

// A conversation whose last answer's calls never got results is sent with them cancelled.
TEST_F(SessionTest, AReopenedConversationClosesItsOpenCalls) {
  const std::string id = stored_conversation();
  store_sql(path_,
            "INSERT INTO messages (conversation_id, seq, role, parts, created_ms) SELECT id, 2, 'user', "
            "'[{\"type\":\"text\",\"text\":\"run it\"}]', 3 FROM conversations;"
            "INSERT INTO messages (conversation_id, seq, role, parts, created_ms) SELECT id, 3, 'assistant', "
            "'[{\"type\":\"tool_call\",\"id\":\"c3_0\",\"name\":\"run_command\",\"input\":{}}]', 4 "
            "FROM conversations;");
  script_->push(attempt::answer({testing::text("ok"), testing::stopped(StopReason::EndTurn)}));
  settings_.conversation = id;
  Panel panel = start();
  const auto opened = std::get<event::Opened>(panel.next());
  ASSERT_EQ(opened.messages.size(), 5u);
  EXPECT_EQ(opened.messages.back().role, MessageRole::ToolResults);
  panel.send(says("again"));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::None);
  const auto sent = script_->requests().back().history;
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(std::get<part::ToolResult>(sent[4].parts[0]).status, CallStatus::Cancelled);
  EXPECT_EQ(store_sql(path_, "SELECT group_concat(role) FROM messages;"),
            "user,assistant,user,assistant,tool_results,user,assistant\n");
}

TEST_F(SessionTest, ADeletedConversationCannotBeOpened) {
  const std::string id = stored_conversation();
  ASSERT_TRUE(services_.store->delete_conversation(id));
  settings_.conversation = id;
  Panel panel = start();
  EXPECT_TRUE(std::holds_alternative<failure::ConversationGone>(std::get<event::TurnFailed>(panel.next()).failure));
}

// Another program holding the database fails the save: Store first, then the turn's end.
TEST_F(SessionTest, AFailedSaveIsToldAndTheTurnStillEnds) {
  script_->push(attempt::answer({testing::text("ok"), testing::stopped(StopReason::EndTurn)}));
  script_->push(attempt::answer({testing::text("ok"), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  panel.next();
  {
    testing::StoreHolder holder(path_);
    ASSERT_TRUE(holder.held());
    panel.send(says("one"));
    const auto turn = panel.turn();
    ASSERT_GE(turn.size(), 2u);
    const auto& failed = std::get<event::TurnFailed>(turn[turn.size() - 2]);
    EXPECT_TRUE(std::get<failure::Store>(failed.failure).text.starts_with("the conversations' database failed: "));
    EXPECT_EQ(end_of(turn), TurnEnd::None);
  }
  panel.send(says("two"));
  EXPECT_EQ(end_of(panel.turn()), TurnEnd::None);
  EXPECT_EQ(store_sql(path_, "SELECT group_concat(seq) FROM messages;"), "0,1,2,3\n");
}

std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The key reaches the provider and nothing else: no event, no row, no file beside it.
TEST_F(SessionTest, TheKeyGoesToTheProviderOnly) {
  const std::string planted = "sk-planted-7f3a9c2e41";
  settings_.key = base::SecretString(planted);
  script_->push(attempt::fail({.kind = ProviderErrorKind::KeyRejected, .detail = "bad key", .status = 401}));
  script_->push(attempt::answer({testing::text("ok"), testing::stopped(StopReason::EndTurn)}));
  Panel panel = start();
  panel.next();
  panel.send(says("one"));
  panel.turn();
  panel.send(request::SetApproval{ApprovalMode::FullAccess});
  panel.send(says("two"));
  const auto turn = panel.turn();
  EXPECT_EQ(script_->key(), planted);
  std::string everything;
  for (const auto& e : turn)
    if (const auto* added = std::get_if<event::MessageAdded>(&e))
      everything += parts_to_json_text(added->message.parts);
  for (const auto& r : script_->requests()) {
    everything += r.prompt;
    for (const auto& m : r.history) everything += parts_to_json_text(m.parts);
  }
  EXPECT_EQ(everything.find(planted), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(file_bytes(entry.path()).find(planted), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace korvane::assistant
