// libFuzzer target for the host's contexts answer: any bytes (invalid UTF-8 replaced) as the
// output before the exit line, and the context chosen from it for a saved choice and for none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "kubernetes/load.h"
#include "kubernetes/query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  std::string text = korvane::base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  text += "\n" + std::string(kExitMarker) + "0\n";
  const auto decoded = decode_query_output(text);
  if (!decoded) return 0;
  const auto host = parse_contexts(*decoded);
  if (!host) return 0;
  (void)choose_context(*host, std::nullopt);
  (void)choose_context(*host, std::string("kind-a"));
  if (!host->names.empty()) (void)choose_context(*host, host->names.back());
  return 0;
}
