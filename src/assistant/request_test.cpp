#include "assistant/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "assistant/saving.h"
#include "assistant/testing/store_sql.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace korvane::assistant {
namespace {

namespace fs = std::filesystem;
using testing::store_sql;

// A clock that counts up and a random source that plays given numbers, then zeros.
class FixedEnv final : public AssistantEnv {
 public:
  std::int64_t now = 1000;
  std::deque<std::uint64_t> randoms;
  std::int64_t now_ms() override { return now++; }
  std::uint64_t random_u64() override {
    if (randoms.empty()) return 0;
    const auto r = randoms.front();
    randoms.pop_front();
    return r;
  }
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ConversationStore::open(path_);
    ASSERT_TRUE(opened);
    services_.store = *opened;
    services_.env = env_;
    settings_.provider.public_id = "prov";
    settings_.model = "  model-x \t";
    settings_.language = "Japanese";
    settings_.conversation = NewConversation{"web-1", "host-1"};
  }

  void store_conversation(const std::string& id, std::vector<ConversationMessage> messages,
                          std::optional<ApprovalMode> approval = {}) {
    Conversation c{.public_id = id, .host_label = "web-1", .model = "m", .approval = approval};
    ASSERT_TRUE(services_.store->insert_conversation(c));
    ASSERT_TRUE(services_.store->save_messages(id, messages, {.updated_ms = 5, .model = "m"}));
  }

  testsupport::TempDir dir_;
  fs::path path_ = dir_.path() / "assistant.db";
  std::shared_ptr<FixedEnv> env_ = std::make_shared<FixedEnv>();
  SessionServices services_;
  SessionSettings settings_;
};

ConversationMessage stored_message(std::int64_t seq, MessageRole role, std::vector<Part> parts) {
  return {.seq = seq, .role = role, .parts = std::move(parts), .created_ms = 10 + seq};
}

part::ToolCall tool_call(std::string id) {
  return {.id = std::move(id), .name = "run_command", .input = Json::object()};
}

TEST_F(RequestTest, ANewConversationIsBuiltWithoutTheStore) {
  auto state = build_request(settings_, services_);
  ASSERT_TRUE(state);
  const Conversation& c = state->conversation;
  EXPECT_EQ(c.public_id, std::string(16, 'a'));
  EXPECT_EQ(c.model, "model-x");
  EXPECT_EQ(c.host_label, "web-1");
  EXPECT_EQ(c.host_public_id, "host-1");
  EXPECT_EQ(c.provider_public_id, "prov");
  EXPECT_EQ(c.created_ms, c.updated_ms);
  EXPECT_TRUE(c.title.empty());
  EXPECT_TRUE(state->history.empty());
  EXPECT_FALSE(state->conversation_stored);
  EXPECT_EQ(store_sql(path_, "SELECT count(*) FROM conversations;"), "0\n");
}

TEST(PublicId, TakesEightBase36DigitsFromEachOfTwoDraws) {
  FixedEnv env;
  env.randoms = {35, 36};
  const std::string id = new_public_id(env);
  EXPECT_EQ(id, "9aaaaaaaabaaaaaa");
  env.randoms = {0xffffffffffffffffull, 0xffffffffffffffffull};
  for (char c : new_public_id(env)) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
}

TEST(SystemEnv, ReadsTheRealTimeClockAndTheKernelsRandomSource) {
  auto env = system_env();
  const auto wall =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LE(std::abs(env->now_ms() - wall), 1000);
  EXPECT_NE(env->random_u64(), env->random_u64());
}

TEST_F(RequestTest, CallsLeftOpenAreClosedAsCancelledAndSavedWithTheFirstTurn) {
  store_conversation("open", {stored_message(0, MessageRole::User, {part::Text{"hi"}}),
                              stored_message(1, MessageRole::Assistant,
                                             {part::Text{"let me look"}, tool_call("c1_0"), tool_call("c1_1")})});
  settings_.conversation = std::string("open");
  auto state = build_request(settings_, services_);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->history.size(), 3u);
  EXPECT_EQ(state->stored_count, 2u);
  const auto& closing = state->history.back();
  EXPECT_EQ(closing.seq, 2);
  EXPECT_EQ(closing.role, MessageRole::ToolResults);
  ASSERT_EQ(closing.parts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& r = std::get<part::ToolResult>(closing.parts[i]);
    EXPECT_EQ(r.call_id, "c1_" + std::to_string(i));
    EXPECT_EQ(r.status, CallStatus::Cancelled);
    EXPECT_EQ(r.output, kStoppedCallText);
  }
}

TEST_F(RequestTest, AHistoryEndingOtherwiseGetsNothingAppended) {
  store_conversation("done", {stored_message(0, MessageRole::User, {part::Text{"hi"}}),
                              stored_message(1, MessageRole::Assistant, {tool_call("c1_0")}),
                              stored_message(2, MessageRole::ToolResults, {part::ToolResult{.call_id = "c1_0"}})});
  store_conversation("answered", {stored_message(0, MessageRole::User, {part::Text{"hi"}}),
                                  stored_message(1, MessageRole::Assistant, {part::Text{"hello"}})});
  for (const char* id : {"done", "answered"}) {
    settings_.conversation = std::string(id);
    auto state = build_request(settings_, services_);
    ASSERT_TRUE(state) << id;
    EXPECT_EQ(state->history.size(), state->stored_count) << id;
  }
}

TEST_F(RequestTest, TheLastContextIsTheFirstOfTheNewestMessageThatHasOne) {
  const HostContext older{.os = "Debian"};
  const HostContext newer{.os = "Alpine", .cwd = "/srv"};
  const HostContext second{.os = "other"};
  store_conversation("ctx", {stored_message(0, MessageRole::User, {part::Context{older}, part::Text{"a"}}),
                             stored_message(1, MessageRole::Assistant, {part::Text{"b"}}),
                             stored_message(2, MessageRole::User, {part::Context{newer}, part::Context{second}}),
                             stored_message(3, MessageRole::Assistant, {part::Text{"c"}})});
  settings_.conversation = std::string("ctx");
  auto state = build_request(settings_, services_);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->last_context, newer);
}

TEST_F(RequestTest, TheConversationsOwnApprovalWinsOverTheDefault) {
  store_conversation("own", {}, ApprovalMode::FullAccess);
  store_conversation("none", {});
  settings_.approval = ApprovalMode::ApproveForMe;
  settings_.conversation = std::string("own");
  EXPECT_EQ(build_request(settings_, services_)->approval, ApprovalMode::FullAccess);
  settings_.conversation = std::string("none");
  EXPECT_EQ(build_request(settings_, services_)->approval, ApprovalMode::ApproveForMe);
}

TEST_F(RequestTest, AGoneConversationAndAFailingStoreAreToldApart) {
  settings_.conversation = std::string("nobody");
  auto gone = build_request(settings_, services_);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(std::holds_alternative<failure::ConversationGone>(gone.error()));

  store_conversation("broken", {});
  store_sql(path_, "DROP TABLE messages;");
  settings_.conversation = std::string("broken");
  auto failed = build_request(settings_, services_);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(std::holds_alternative<failure::Store>(failed.error()));
  EXPECT_TRUE(std::get<failure::Store>(failed.error()).text.starts_with("the conversations' database failed: "));
}

// The offers change both what the model is told and the tools it gets.
TEST(SystemPrompt, FollowsTheToolsOffered) {
  struct Case {
    bool commands, files;
    std::vector<std::string_view> tools;
    std::size_t bytes_besides_language;
  };
  const std::vector<Case> cases{{true, true, {"read_terminal", "run_command", "read_file"}, 2090},
                                {true, false, {"read_terminal", "run_command"}, 1999},
                                {false, true, {"read_terminal", "read_file"}, 1176},
                                {false, false, {"read_terminal"}, 1085}};
  for (const auto& c : cases) {
    const std::string prompt = system_prompt(" Simplified Chinese ", c.commands, c.files);
    EXPECT_EQ(prompt.size(), c.bytes_besides_language + 20) << c.commands << c.files;
    EXPECT_NE(prompt.find("Answer in  Simplified Chinese , unless"), std::string::npos);
    EXPECT_EQ(prompt.find("You cannot run commands here.") == std::string::npos, c.commands);
    EXPECT_EQ(prompt.find("Use read_file") != std::string::npos, c.files);
    std::vector<std::string_view> names;
    for (const auto& t : tool_definitions(c.commands, c.files)) names.push_back(t.name);
    EXPECT_EQ(names, c.tools);
  }
}

TEST(ToolDefinitions, SchemasKeepTheirMembersInOrder) {
  const auto tools = tool_definitions(true, true);
  EXPECT_EQ(compact_json(tools[0].schema),
            R"({"type":"object","properties":{"lines":{"type":"integer","description":"How many lines to read, )"
            R"(from the end. Default 200, at most 2000.","minimum":1,"maximum":2000}},"additionalProperties":false})");
  EXPECT_EQ(compact_json(tools[2].schema),
            R"({"type":"object","properties":{"path":{"type":"string","description":"The file's path on the host; )"
            R"(~ is the home folder."}},"required":["path"],"additionalProperties":false})");
  EXPECT_EQ(compact_json(tools[1].schema["required"]), R"(["command"])");
}

// --- Saving a turn -----------------------------------------------------------------------

TEST(TurnTitle, IsTheFirstLineWithText) {
  const std::string sixty(60, 'x');
  const std::string wide = std::string(59, 'y') + "\U0001F600";  // 60 characters, one outside the BMP
  struct Case {
    std::string text;
    std::optional<std::string> title;
  };
  const std::vector<Case> cases{
      {"\n  \r\n\t nginx is down  \r\nmore", "nginx is down"},
      {sixty, sixty},
      {sixty + "z", sixty + "\u2026"},
      {wide, wide},
      {wide + "!", wide + "\u2026"},
      {" \n\u3000\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<ConversationMessage> history{stored_message(0, MessageRole::User, {part::Text{c.text}}),
                                             stored_message(1, MessageRole::User, {part::Text{"a later one"}})};
    EXPECT_EQ(derive_title(history), c.title) << c.text;
  }
}

class SavingTest : public RequestTest {
 protected:
  TurnState open_new() {
    auto state = build_request(settings_, services_);
    EXPECT_TRUE(state);
    return std::move(*state);
  }
  std::vector<SessionEvent> drain() {
    std::vector<SessionEvent> out;
    while (auto e = events_.take()) out.push_back(std::move(*e));
    return out;
  }
  EventQueue events_;
};

TEST_F(SavingTest, AContextPartGoesFirstOnlyWhenTheContextChanged) {
  TurnState state = open_new();
  const HostContext ctx{.os = "Debian", .user = "root", .cwd = "/"};
  add_user_message(state, "one", ctx, events_);
  add_user_message(state, "two", ctx, events_);
  add_user_message(state, "three", HostContext{.os = "Debian", .user = "root", .cwd = "/", .restarted = true}, events_);
  add_user_message(state, "four", std::nullopt, events_);
  const std::vector<std::size_t> sizes{2, 1, 2, 1};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(state.history[i].parts.size(), sizes[i]) << i;
    EXPECT_EQ(state.history[i].seq, static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(drain().size(), 4u) << "one MessageAdded each";
}

TEST_F(SavingTest, ASaveWritesWhatIsNewOnceAndKeepsAChosenTitle) {
  TurnState state = open_new();
  add_user_message(state, "  check the disk\nplease", std::nullopt, events_);
  save_turn(state, events_);
  const std::string id = state.conversation.public_id;
  EXPECT_EQ(store_sql(path_, "SELECT title, updated_ms FROM conversations;"),
            "check the disk|" + std::to_string(state.conversation.updated_ms) + "\n");
  const std::int64_t saved_at = state.conversation.updated_ms;
  save_turn(state, events_);
  EXPECT_EQ(state.conversation.updated_ms, saved_at) << "nothing new: no statement";

  store_sql(path_, "UPDATE conversations SET title = 'mine', title_by_user = 1;");
  state.conversation.title.clear();
  append_message(state, {.role = MessageRole::Assistant, .parts = {part::Text{"ok"}}}, events_);
  save_turn(state, events_);
  EXPECT_EQ(store_sql(path_, "SELECT title FROM conversations; SELECT group_concat(seq) FROM messages;"),
            "mine\n0,1\n");
  for (const auto& e : drain()) EXPECT_FALSE(std::holds_alternative<event::TurnFailed>(e));
}

// Another program holding the database makes the save fail; the next one writes it all.
TEST_F(SavingTest, AFailedSaveIsMadeGoodByTheNext) {
  TurnState state = open_new();
  add_user_message(state, "first", std::nullopt, events_);
  save_turn(state, events_);
  append_message(state, {.role = MessageRole::Assistant, .parts = {part::Text{"a"}}}, events_);
  drain();
  {
    testing::StoreHolder holder(path_);
    ASSERT_TRUE(holder.held());
    save_turn(state, events_);
    const auto failed = drain();
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<event::TurnFailed>(failed[0]));
    EXPECT_TRUE(std::holds_alternative<failure::Store>(std::get<event::TurnFailed>(failed[0]).failure));
    EXPECT_EQ(state.stored_count, 1u);
  }
  append_message(state, {.role = MessageRole::User, .parts = {part::Text{"b"}}}, events_);
  save_turn(state, events_);
  EXPECT_EQ(store_sql(path_, "SELECT group_concat(seq) FROM messages;"), "0,1,2\n");
  EXPECT_EQ(state.stored_count, 3u);
}

TEST_F(SavingTest, AnApprovalChangeIsStoredOnlyOnceTheConversationIs) {
  TurnState state = open_new();
  set_turn_approval(state, ApprovalMode::FullAccess, events_);
  add_user_message(state, "x", std::nullopt, events_);
  save_turn(state, events_);
  EXPECT_EQ(store_sql(path_, "SELECT approval FROM conversations;"), "full_access\n");
  set_turn_approval(state, ApprovalMode::Ask, events_);
  EXPECT_EQ(store_sql(path_, "SELECT approval FROM conversations;"), "ask\n");
  EXPECT_EQ(state.approval, ApprovalMode::Ask);
}

}  // namespace
}  // namespace korvane::assistant
