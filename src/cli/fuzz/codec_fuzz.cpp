// libFuzzer target for the companion's codec: any bytes as a request frame's payload and
// as a reply's. A refusal names its place; what reads, written out again, reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string_view>

#include "cli/codec.h"
#include "cli/reply.h"
#include "cli/testing/read_reply.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::cli;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  // The text may hold what it met, line ends included: only its end is looked at.
  static const std::regex kPlace(" at line [1-9][0-9]* column [0-9]+$");
  if (auto reply = korvane::cli::testing::read_cli_reply(payload)) {
    auto again = korvane::cli::testing::read_cli_reply(write_cli_reply(*reply));
    FUZZ_CHECK(again && *again == *reply);
  } else {
    FUZZ_CHECK(std::regex_search(reply.error(), kPlace));
  }
  auto envelope = read_cli_envelope(payload);
  if (!envelope) {
    FUZZ_CHECK(std::regex_search(envelope.error(), kPlace));
    return 0;
  }
  const auto written = encode_cli_request(envelope->request);
  auto again = read_cli_envelope(written.view());
  FUZZ_CHECK(again && again->request == envelope->request);
  auto version = read_cli_version(payload);
  FUZZ_CHECK(version || std::regex_search(version.error(), kPlace));
  return 0;
}
