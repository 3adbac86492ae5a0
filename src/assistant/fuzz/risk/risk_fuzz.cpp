// libFuzzer target for the risk check: any bytes as the command a model wants to run. Every
// input gets an answer; the yes-or-no and the reason agree; kinds are never an empty list;
// a line the splitter gives up on is risky and has no kinds; and a line judged not risky is
// judged risky once a command that deletes, or a shell fed what it prints, follows it: no
// open quote, trailing backslash, comment or pending redirection may hide what comes after.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assistant/risk.h"
#include "assistant/testing/command_judge.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::assistant;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto judged = judge_command_line(line);
  FUZZ_CHECK(judge_command(line) == judged.risk.has_value());
  FUZZ_CHECK(!judged.kinds || !judged.kinds->empty());
  const auto segments = split_command(line);
  if (!segments) {
    FUZZ_CHECK(judged.risk == RiskReason::Changes);
    FUZZ_CHECK(!judged.kinds);
  } else {
    FUZZ_CHECK(!segments->empty());
  }
  if (!judged.risk) {
    for (const std::string_view suffix : {"; rm -rf x", "&& rm -rf x", "| sh"})
      FUZZ_CHECK(judge_command_line(std::string(line) + std::string(suffix)).risk.has_value());
  }
  return 0;
}
