// libFuzzer target for the companion's request codec: any bytes as a request frame's
// payload. A refusal names its place; a request that reads, written out again by the
// korvane command's writer, reads back as the same request.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string_view>

#include "cli/codec.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::cli;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  // The text may hold what it met, line ends included: only its end is looked at.
  static const std::regex kPlace(" at line [1-9][0-9]* column [0-9]+$");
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
