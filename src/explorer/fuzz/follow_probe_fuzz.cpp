// libFuzzer target for the folder-follow probe's reader: any bytes (invalid UTF-8 replaced)
// as the probe's answer; an answer always names its host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "explorer/folder_follow.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::explorer;
  const std::string text = korvane::base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  const auto answer = parse_follow_probe(text);
  if (!answer) return 0;
  FUZZ_CHECK(!answer->host.empty());
  FUZZ_CHECK(same_follow_host(answer->host, answer->host));
  return 0;
}
