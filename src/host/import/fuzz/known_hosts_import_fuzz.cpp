// libFuzzer target for the known_hosts reader: any bytes as the file.
#include <cstddef>
#include <cstdint>

#include "base/unicode.h"
#include "host/import/fuzz/candidate_check.h"
#include "host/import/known_hosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const auto found = host::read_known_hosts(base::utf8_lossy({reinterpret_cast<const char*>(data), size}));
  host::check_candidates(found.candidates);
  for (const auto& c : found.candidates) FUZZ_CHECK(c.user == "root" && c.name == c.address);
  return 0;
}
