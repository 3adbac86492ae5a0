// libFuzzer target for the SOCKS handshake's readers: any bytes as a client's first
// message and, after a version 5 greeting, its request; what they read must lie within.
#include <cstddef>
#include <cstdint>
#include <span>

#include "forward/socks.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::forward;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto first = parse_socks_first_message(bytes);
  if (const auto* target = std::get_if<SocksTarget>(&first)) FUZZ_CHECK(target->consumed <= size);
  if (const auto* greeting = std::get_if<Socks5Greeting>(&first)) {
    FUZZ_CHECK(greeting->consumed <= size);
    const auto request = parse_socks5_request(bytes.subspan(greeting->consumed));
    if (const auto* target = std::get_if<SocksTarget>(&request))
      FUZZ_CHECK(target->consumed <= size - greeting->consumed && !target->host.empty());
  }
  (void)parse_socks_host(bytes);
  return 0;
}
