// libFuzzer target for the risk check: any bytes as the command a model wants to run. Every
// input gets an answer; the yes-or-no and the reason agree; kinds are never an empty list;
// and a line the splitter gives up on is risky and has no kinds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assistant/risk.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::assistant;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto reason = command_risk(line);
  FUZZ_CHECK(judge_command(line) == reason.has_value());
  const auto kinds = command_kinds(line);
  FUZZ_CHECK(!kinds || !kinds->empty());
  const auto segments = split_command(line);
  if (!segments) {
    FUZZ_CHECK(reason == RiskReason::Changes);
    FUZZ_CHECK(!kinds);
  } else {
    FUZZ_CHECK(!segments->empty());
  }
  return 0;
}
