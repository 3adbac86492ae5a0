// libFuzzer target for Tabby's config reader: any bytes as config.yaml. A syntax error must
// name its place; nested aliases must not blow up (the run's memory limit catches that).
#include <cstddef>
#include <cstdint>

#include "base/unicode.h"
#include "host/import/fuzz/candidate_check.h"
#include "host/import/tabby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const auto read =
      host::read_tabby(base::utf8_lossy({reinterpret_cast<const char*>(data), size}), {"/nowhere/.ssh", "/nowhere"});
  if (read)
    host::check_candidates(*read);
  else
    FUZZ_CHECK(read.error().find(" at byte ") != std::string::npos);
  return 0;
}
