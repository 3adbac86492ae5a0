/*
 * Exercises the conversation store against a real SQLite file, through the store's own calls and
 * through raw SQL. The small builders make conversations and messages that can be built again for
 * comparison, while store_sql plays the other program that reads or alters the file between calls.
 * Each test gets its own fixture and opens the store at the fixture's path, which creates the
 * database. Checks on stored form read the file directly, so they do not depend on the store's
 * reading code.
 */
#include "assistant/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/testing/store_sql.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::assistant {
namespace {

namespace fs = std::filesystem;
using testing::store_sql;

// Reads in binary so that two results can be compared byte for byte; a file that cannot be opened
// gives an empty string.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The fields not taken as arguments are fixed, so two calls with the same arguments compare equal,
// and only the update time steers the list order.
Conversation conversation(std::string id, std::optional<std::string> host, std::int64_t updated) {
  Conversation c;
  c.public_id = std::move(id);
  c.host_public_id = std::move(host);
  c.host_label = "web-1";
  c.model = "m";
  c.created_ms = 1;
  c.updated_ms = updated;
  return c;
}

// The role follows from the number: 0 gives a User message created at 100, 1 an Assistant message
// created at 101.
ConversationMessage message(std::int64_t seq, std::vector<Part> parts, std::optional<TokenUsage> usage = {}) {
  ConversationMessage m;
  m.seq = seq;
  m.role = seq % 2 ? MessageRole::Assistant : MessageRole::User;
  m.parts = std::move(parts);
  m.usage = usage;
  m.created_ms = 100 + seq;
  return m;
}

class ConversationStoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  fs::path path_ = dir_.path() / "assistant.db";
};

TEST_F(ConversationStoreTest, ANewFileGetsTheSchemaOnceAndANewerOneIsLeftAlone) {
  ASSERT_TRUE(ConversationStore::open(path_));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
      << "the user's alone";
  EXPECT_EQ(store_sql(path_, "PRAGMA user_version;"), "1\n");
  EXPECT_EQ(store_sql(path_, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name;"),
            "conversations\nconversations_by_host\nmessages\n");
  // Whole bytes are compared because a schema query would miss a second open that rewrote the file
  // with the same tables.
  const std::string once = bytes_of(path_);
  ASSERT_TRUE(ConversationStore::open(path_));
  EXPECT_EQ(bytes_of(path_), once);

  // A new file is at version 1, so 2 stands for a later schema. Opening must refuse it without
  // touching the file.
  store_sql(path_, "PRAGMA user_version = 2;");
  const std::string newer = bytes_of(path_);
  const auto refused = ConversationStore::open(path_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "the conversations were saved by a newer Korvane (version 2)");
  EXPECT_EQ(bytes_of(path_), newer);
}

TEST_F(ConversationStoreTest, AnOlderFileIsBackedUpBesideItAndUsedAsItStands) {
  ASSERT_TRUE(ConversationStore::open(path_));
  // The INSERT names no columns, so its 13 values must match the table's columns in number and
  // order. Version -1 is below 1, which makes the file an older one.
  store_sql(path_,
            "INSERT INTO conversations VALUES (7,'p1',NULL,'l','t',0,NULL,'m',NULL,NULL,1,2,NULL);"
            "PRAGMA user_version = -1;");
  // The backup's name carries the old version, here -1. A file already under that name must be
  // replaced, which reading p1 out of it below proves.
  const fs::path backup = dir_.path() / "assistant.db.v-1.bak";
  std::ofstream(backup) << "an old backup";
  auto store = ConversationStore::open(path_);
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(store_sql(backup, "SELECT public_id FROM conversations; PRAGMA user_version;"), "p1\n-1\n");
  EXPECT_EQ(store_sql(path_, "PRAGMA user_version;"), "-1\n");
  EXPECT_EQ((*store)->list_conversations(std::nullopt)->size(), 1u);
}

TEST_F(ConversationStoreTest, ListsNewestFirstAndByHost) {
  auto store = *ConversationStore::open(path_);
  ASSERT_TRUE(store->insert_conversation(conversation("a", "h1", 5)));
  ASSERT_TRUE(store->insert_conversation(conversation("b", std::nullopt, 9)));
  ASSERT_TRUE(store->insert_conversation(conversation("c", "h1", 5)));
  ASSERT_TRUE(store->insert_conversation(conversation("d", "h2", 7)));
  const auto ids = [](const std::vector<Conversation>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.public_id);
    return out;
  };
  // No host given means no filter, so b, which has no host, is listed too. Times run 9, 7, 5, 5,
  // and in the tie c, inserted later, comes before a.
  EXPECT_EQ(ids(*store->list_conversations(std::nullopt)), (std::vector<std::string>{"b", "d", "c", "a"}));
  EXPECT_EQ(ids(*store->list_conversations("h1")), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(*store->load_conversation("d"), conversation("d", "h2", 7));
  // An unknown id is a successful load holding no conversation, not an error.
  EXPECT_EQ(*store->load_conversation("zz"), std::nullopt);
  EXPECT_TRUE(store->load_conversation_messages("zz")->empty());
  ASSERT_TRUE(store->set_conversation_approval("zz", ApprovalMode::Ask)) << "an unknown id changes nothing";
}

// What another writer left (odd texts, unknown parts) reads leniently, and what reads as
// Unknown is saved back byte for byte.
TEST_F(ConversationStoreTest, ReadsOddRowsLenientlyAndKeepsUnknownParts) {
  {
    // The inner scope ends this store before the raw SQL runs, so the odd rows are read by a
    // freshly opened one.
    auto store = *ConversationStore::open(path_);
    ASSERT_TRUE(store->insert_conversation(conversation("p", "h", 1)));
  }
  // The keys are out of alphabetical order (z before a), so a save that sorted them would fail the
  // last check.
  const std::string unknown = R"([{"type":"image","z":1,"a":{"y":2,"b":3}},{"type":"text","text":"hi"}])";
  store_sql(path_,
            "UPDATE conversations SET approval = 'Ask', run_in = '' WHERE public_id = 'p';"
            "INSERT INTO messages SELECT id, 0, 'system', '" +
                unknown +
                "', '{bad', 'src', 'stop_sequence', 10, NULL, 3, NULL, 5 FROM conversations;"
                "INSERT INTO messages SELECT id, 1, 'assistant', '{}', '[1]', 'src', NULL, NULL, 1, 1, 1, 6 "
                "FROM conversations;");
  auto store = *ConversationStore::open(path_);
  const auto c = *store->load_conversation("p");
  EXPECT_EQ(c->approval, std::nullopt);
  EXPECT_EQ(c->run_in, std::nullopt);
  const auto messages = *store->load_conversation_messages("p");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].role, MessageRole::User);
  EXPECT_EQ(messages[0].stop, StopReason::Other);
  EXPECT_EQ(messages[0].raw, std::nullopt) << "raw that is not JSON is dropped";
  // With an input count present, a NULL count reads as 0: 10, NULL, 3, NULL becomes 10, 0, 3, 0.
  EXPECT_EQ(messages[0].usage, (TokenUsage{10, 0, 3, 0}));
  EXPECT_TRUE(std::holds_alternative<part::Unknown>(messages[0].parts[0]));
  // The stored parts are a JSON object instead of an array, which reads as no parts.
  EXPECT_TRUE(messages[1].parts.empty());
  EXPECT_EQ(messages[1].usage, std::nullopt) << "no input count, no usage";
  EXPECT_EQ(messages[1].raw->raw, Json::parse("[1]"));
  // The second message's counts of 1 are left out, since without an input count it has no usage.
  EXPECT_EQ(*store->conversation_usage_totals("p"), (UsageTotals{10, 0, 3, 0}));

  ASSERT_TRUE(store->save_messages("p", std::span(messages).first(1), TurnUpdate{8, std::nullopt, "m", {}, "t"}));
  EXPECT_EQ(store_sql(path_, "SELECT parts FROM messages WHERE seq = 0;"), unknown + "\n");
}

TEST_F(ConversationStoreTest, SavesTurnsAndKeepsAUsersTitle) {
  auto store = *ConversationStore::open(path_);
  ASSERT_TRUE(store->insert_conversation(conversation("p", "h", 1)));
  std::vector<ConversationMessage> history = {
      message(0, {part::Text{"hello"}}),
      message(1, {part::ToolCall{"c1", "prov-1", "run_command", Json::parse(R"({"command":"ls"})")}},
              TokenUsage{1, 2, 3, 4})};
  // The update's values land on the conversation: time, provider, model, elided_before_seq and
  // title. Until the user sets a title, each save's title replaces the last, so "hello" becomes
  // "other".
  ASSERT_TRUE(store->save_messages("p", history, TurnUpdate{50, "prov", "model-x", 0, "hello"}));
  // A failed save is written again in whole: the same numbers replace, never repeat.
  ASSERT_TRUE(store->save_messages("p", history, TurnUpdate{60, "prov", "model-x", 0, "other"}));
  EXPECT_EQ(*store->load_conversation_messages("p"), history);
  const auto c = **store->load_conversation("p");
  EXPECT_EQ(c.title, "other");
  EXPECT_EQ(c.updated_ms, 60);
  EXPECT_EQ(c.elided_before_seq, 0);
  EXPECT_EQ(c.provider_public_id, "prov");
  store_sql(path_, "UPDATE conversations SET title = 'mine', title_by_user = 1;");
  // Saving no messages is allowed and still carries an update, but its title must give way to the
  // user's.
  ASSERT_TRUE(store->save_messages("p", {}, TurnUpdate{70, std::nullopt, "m", {}, "derived"}));
  EXPECT_EQ((**store->load_conversation("p")).title, "mine");
  // Unlike setting the approval, saving to an unknown id is an error.
  EXPECT_FALSE(store->save_messages("gone", history, TurnUpdate{}));
}

TEST_F(ConversationStoreTest, DeletingTakesTheMessagesAndClearingCompacts) {
  auto store = *ConversationStore::open(path_);
  const std::string big(200000, 'x');
  for (const char* id : {"a", "b"}) {
    ASSERT_TRUE(store->insert_conversation(conversation(id, "h", 1)));
    ASSERT_TRUE(store->save_messages(id, std::vector{message(0, {part::Text{big}})}, TurnUpdate{2, {}, "m", {}, {}}));
  }
  ASSERT_TRUE(store->delete_conversation("a"));
  EXPECT_EQ(store_sql(path_, "SELECT count(*) FROM messages;"), "1\n");
  // Measured after the first delete, while b's 200,000 characters remain. SQLite by default keeps
  // freed pages in the file, so falling below a quarter takes compacting as well as deleting.
  const auto before = fs::file_size(path_);
  ASSERT_TRUE(store->clear_conversations());
  EXPECT_EQ(store_sql(path_, "SELECT (SELECT count(*) FROM messages) + (SELECT count(*) FROM conversations);"), "0\n");
  EXPECT_LT(fs::file_size(path_), before / 4);
}

// Another program's lock makes the clear fail with the database's words, and nothing is lost.
TEST_F(ConversationStoreTest, AClearThatCannotWriteSaysWhy) {
  auto store = *ConversationStore::open(path_);
  ASSERT_TRUE(store->insert_conversation(conversation("a", "h", 1)));
  // The probes below take the lock for an instant: the holder waits for it, not gives up.
  testing::StoreHolder holder(path_);
  // Without the lock the clear would succeed and the test would show nothing about failure.
  ASSERT_TRUE(holder.held());
  const auto failed = store->clear_conversations();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text().starts_with("the conversations' database failed: ")) << failed.error().text();
  // The lock is let go first, so the count below tests what survived, not whether the file can be
  // read.
  holder.release();
  EXPECT_EQ(store->list_conversations(std::nullopt)->size(), 1u);
}

// The window and the assistant's thread share one store.
TEST_F(ConversationStoreTest, TwoThreadsShareOneStore) {
  auto store = *ConversationStore::open(path_);
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->insert_conversation(conversation("t" + std::to_string(i), "h", i)));
  });
  // Only success is checked here, as how many rows each read sees depends on timing.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store->list_conversations("h"));
  // Joining first ensures that all 50 inserts, t0 to t49, have finished before they are counted.
  other.join();
  EXPECT_EQ(store->list_conversations("h")->size(), 50u);
}

}  // namespace
}  // namespace korvane::assistant
