/*
 * Runs lists of provider events through an answer in progress and checks the parts, call ids,
 * token usage and stop reason that come out. Each test builds its answer with fed, then compares
 * the growing parts directly or closes the answer with finish_answer or keep_partial_answer. No
 * network or stream decoder takes part, so the event order in each list is the whole input.
 */
#include "assistant/answer.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::assistant {
namespace {

namespace pe = provider_event;

// The default count of 12 is what shows up in the call ids the tests expect, such as c12_0.
AnswerInProgress fed(std::vector<ProviderEvent> events, std::size_t message_count = 12) {
  AnswerInProgress answer;
  answer.message_count = message_count;
  for (const auto& e : events) apply_provider_event(answer, e);
  return answer;
}

TEST(Answer, DeltasOfOneKindExtendOnePart) {
  // A change of kind closes a part, so the second run of reasoning gets its own. The empty text
  // delta still opens a part here, and keep_partial_answer is what drops it.
  const auto answer = fed({pe::ReasoningDelta{"think "}, pe::ReasoningDelta{"more"}, pe::TextDelta{"say"},
                           pe::ReasoningDelta{"again"}, pe::TextDelta{""}});
  EXPECT_EQ(answer.parts, (std::vector<Part>{part::Thinking{"think more"}, part::Text{"say"}, part::Thinking{"again"},
                                             part::Text{""}}));
  EXPECT_EQ(keep_partial_answer(answer),
            (std::vector<Part>{part::Thinking{"think more"}, part::Text{"say"}, part::Thinking{"again"}}))
      << "a stopped answer keeps no empty part, and no call";
}

// Calls are numbered by the step's message count; their argument text is read when the
// answer is complete.
TEST(Answer, FinishingNumbersAndReadsTheCalls) {
  // Fragments join their call by slot number: the two for slot 0 make {"command":"ls"}. Starting
  // slot 3 also brings slots 1 and 2 into being, while the fragment for slot 5 leaves no part,
  // hence one text and four calls.
  auto answer = fed({pe::TextDelta{"Looking."}, pe::CallStarted{"toolu_a", "run_command", 0},
                     pe::CallArgumentsDelta{R"({"comm)", 0}, pe::CallArgumentsDelta{R"(and":"ls"})", 0},
                     pe::CallArgumentsDelta{"lost", 5}, pe::CallStarted{"", "read_file", 3},
                     pe::CallArgumentsDelta{"not json", 3}, pe::Usage{{10, 2, 0, 0}}});
  const auto done = finish_answer(std::move(answer), Json::array(), "k");
  ASSERT_EQ(done.parts.size(), 5u);
  // Part 0 is the text, so call(i) is the call in slot i - 1.
  const auto call = [&](std::size_t i) { return std::get<part::ToolCall>(done.parts[i]); };
  EXPECT_EQ(call(1).id, "c12_0");
  EXPECT_EQ(call(1).provider_id, "toolu_a");
  EXPECT_EQ(call(1).input, (Json{{"command", "ls"}}));
  EXPECT_EQ(call(2).id, "c12_1");
  EXPECT_EQ(call(2).name, "") << "a slot no event started is still a call";
  EXPECT_EQ(call(2).input, Json::object());
  EXPECT_EQ(call(4).id, "c12_3");
  EXPECT_EQ(call(4).provider_id, std::nullopt);
  // Argument text that is not JSON is kept as a JSON string, not dropped.
  EXPECT_EQ(call(4).input, Json("not json"));
  EXPECT_EQ(done.stop, StopReason::ToolUse) << "calls and no stop reason";
  EXPECT_EQ(done.usage, (TokenUsage{10, 2, 0, 0}));
  ASSERT_TRUE(done.raw);
  EXPECT_EQ(done.raw->source, "k");
}

// Calls turn a missing, EndTurn or Other reason into ToolUse, but MaxTokens stands even with a
// call present.
TEST(Answer, TheStopReasonFollowsTheCalls) {
  struct Case {
    std::optional<StopReason> given;
    bool calls;
    StopReason stop;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, StopReason::EndTurn},        {std::nullopt, true, StopReason::ToolUse},
      {StopReason::EndTurn, true, StopReason::ToolUse},  {StopReason::Other, true, StopReason::ToolUse},
      {StopReason::Other, false, StopReason::Other},     {StopReason::MaxTokens, true, StopReason::MaxTokens},
      {StopReason::Refusal, false, StopReason::Refusal}, {StopReason::PauseTurn, false, StopReason::PauseTurn},
  };
  for (const auto& c : cases) {
    std::vector<ProviderEvent> events;
    if (c.calls) events.push_back(pe::CallStarted{"p", "read_terminal", 0});
    if (c.given) events.push_back(pe::Stopped{*c.given});
    EXPECT_EQ(finish_answer(fed(events), std::nullopt, "k").stop, c.stop)
        << static_cast<int>(c.given.value_or(StopReason::Other)) << c.calls;
  }
}

}  // namespace
}  // namespace korvane::assistant
