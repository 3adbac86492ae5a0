#include "assistant/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::assistant {
namespace {

// Each stored element either reads as a known part and is written in its own form, or is
// kept as it came and written back byte for byte.
struct StoredPart {
  const char* stored;
  const char* written;  // nullptr: kept as Unknown, written as stored
};

TEST(ConversationParts, ReadLenientlyAndWriteInTheirOwnOrder) {
  const std::vector<StoredPart> cases = {
      {R"({"type":"text","text":"hi","extra":1})", R"({"type":"text","text":"hi"})"},
      {R"({"text":"hi","type":"text"})", R"({"type":"text","text":"hi"})"},
      {R"({"type":"image","b":1,"a":[2]})", nullptr},
      {R"("a string")", nullptr},
      {"12", nullptr},
      {"true", nullptr},
      {"null", nullptr},
      {R"({"type":"text"})", nullptr},
      {R"({"type":"text","text":null})", nullptr},
      {R"({"type":"Text","text":"x"})", nullptr},
      {R"({"type":"tool_call","id":"c1","provider_id":null,"name":"run_command","input":{"command":"ls"}})",
       R"({"type":"tool_call","id":"c1","name":"run_command","input":{"command":"ls"}})"},
      {R"({"type":"tool_call","id":"c1","name":"read_terminal","input":null})",
       R"({"type":"tool_call","id":"c1","name":"read_terminal","input":null})"},
      {R"({"type":"tool_call","id":"c1","name":"read_terminal"})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","status":"OK","output":"x"})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","status":"ok","output":"x","exit":-1})",
       R"({"type":"tool_result","call_id":"c1","status":"ok","output":"x","exit":-1})"},
      {R"({"type":"tool_result","call_id":"c1","status":"ok","output":"x","exit":1.0})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","status":"ok","output":"x","exit":9223372036854775808})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","status":"ok","output":"x","total_bytes":-1})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","output":"x"})", nullptr},
      {R"({"type":"tool_result","call_id":"c1","status":"ok"})", nullptr},
      {R"({"mode":"terminal","output":"o","status":"error","call_id":"c","total_bytes":18446744073709551615,"type":"tool_result"})",
       R"({"type":"tool_result","call_id":"c","status":"error","output":"o","total_bytes":18446744073709551615,"mode":"terminal"})"},
      {R"({"type":"tool_result","call_id":"c1","status":"denied","output":"x","exit":null,"mode":null})",
       R"({"type":"tool_result","call_id":"c1","status":"denied","output":"x"})"},
      {R"({"type":"context","context":{"restarted":false,"shell_only":true}})",
       R"({"type":"context","context":{"os":null,"user":null,"cwd":null,"shell_only":true,"restarted":false}})"},
      {R"({"type":"context","context":{"shell_only":true}})", nullptr},
      {R"({"type":"notice","kind":"trimmed"})", R"({"type":"notice","kind":"trimmed"})"},
      {R"({"type":"notice","kind":"paused"})", nullptr},
      {R"(["text","positional"])", R"({"type":"text","text":"positional"})"},
      {R"(["tool_call","c","p","n",{}])", R"({"type":"tool_call","id":"c","provider_id":"p","name":"n","input":{}})"},
      {R"(["text","a","b"])", nullptr},
  };
  for (const auto& c : cases) {
    const std::string stored = std::string("[") + c.stored + "]";
    const auto parts = parts_from_json_text(stored);
    ASSERT_EQ(parts.size(), 1u) << c.stored;
    EXPECT_EQ(std::holds_alternative<part::Unknown>(parts[0]), c.written == nullptr) << c.stored;
    EXPECT_EQ(parts_to_json_text(parts), c.written ? std::string("[") + c.written + "]" : stored) << c.stored;
  }
}

TEST(ConversationParts, ColumnTextThatIsNoArrayHoldsNoParts) {
  EXPECT_TRUE(parts_from_json_text(R"({"type":"text","text":"x"})").empty());
  EXPECT_TRUE(parts_from_json_text("not json").empty());
  EXPECT_TRUE(parts_from_json_text("[]").empty());
  const auto parts = parts_from_json_text(R"([1,{"type":"text","text":"x"}])");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(std::get<part::Unknown>(parts[0]).value, Json(1));
  EXPECT_EQ(std::get<part::Text>(parts[1]).text, "x");
}

TEST(ConversationParts, NamesReadAsTheStoreExpects) {
  EXPECT_EQ(parse_stop_reason("end_turn"), StopReason::EndTurn);
  EXPECT_EQ(parse_stop_reason("stop_sequence"), StopReason::Other);
  EXPECT_EQ(parse_message_role("tool_results"), MessageRole::ToolResults);
  EXPECT_EQ(parse_message_role("system"), MessageRole::User);
  EXPECT_EQ(parse_approval_mode("Ask"), std::nullopt);
  EXPECT_EQ(parse_approval_mode("approve_for_me"), ApprovalMode::ApproveForMe);
  EXPECT_EQ(name_of(ApprovalMode::FullAccess), "full_access");
}

// Text that is not UTF-8 (a tool's output can be anything) is written, never thrown on.
TEST(ConversationParts, WritingNeverThrows) {
  const std::vector<Part> parts = {part::Text{"bad \xff\xfe bytes"}};
  std::string written;
  ASSERT_NO_THROW(written = parts_to_json_text(parts));
  EXPECT_EQ(std::get<part::Text>(parts_from_json_text(written)[0]).text, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

}  // namespace
}  // namespace korvane::assistant
