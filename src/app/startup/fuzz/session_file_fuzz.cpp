// libFuzzer target for the session-file reader's decoding: any bytes as a file named on the
// command line. Whatever encoding they are taken for, the text must come out as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/startup/link_password.h"
#include "app/startup/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::startup;
  const std::string text = decode_session_bytes({reinterpret_cast<const char*>(data), size});
  if (!is_valid_utf8(text)) {
    std::fprintf(stderr, "decoded text is not valid UTF-8\n");
    std::abort();
  }
  return 0;
}
