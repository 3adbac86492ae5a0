// libFuzzer target for the Base64 codec. The first byte picks the decoder's rules; the rest is
// decoded, and also encoded and read back, which must give the bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::base;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Base64Rules rules{.ignore = (flags & 1) ? std::string_view("\r\n \t") : std::string_view(),
                          .lenient = (flags & 2) != 0,
                          .reject_stray_bits = (flags & 4) != 0};

  std::string out;
  const bool ok = base64_decode(text, out, rules);
  if (!ok) FUZZ_CHECK(out.empty());
  if (ok && !rules.lenient && rules.reject_stray_bits) {
    // A strict decode accepts only the canonical text, which encoding gives back.
    std::string kept;
    for (char c : text)
      if (rules.ignore.find(c) == std::string_view::npos) kept.push_back(c);
    FUZZ_CHECK(base64_encode(out) == kept);
  }

  const bool pad = (flags & 8) != 0;
  const std::string encoded = base64_encode(text, pad);
  FUZZ_CHECK(encoded.size() % 4 == 0 || !pad);
  std::string back;
  FUZZ_CHECK(base64_decode(encoded, back, Base64Rules{.lenient = !pad, .reject_stray_bits = true}));
  FUZZ_CHECK(back == text);
  return 0;
}
