// libFuzzer target for the session-file reader's decoding: any bytes as a file named on the
// command line. Whatever encoding they are taken for, the text must come out as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/session_text.h"
#include "base/unicode.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = korvane::base::decode_session_text({reinterpret_cast<const char*>(data), size});
  FUZZ_CHECK(korvane::base::is_valid_utf8(text));
  return 0;
}
