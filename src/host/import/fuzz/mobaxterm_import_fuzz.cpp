// libFuzzer target for the MobaXterm sessions reader: any bytes as MobaXterm.ini.
#include <cstddef>
#include <cstdint>

#include "base/session_text.h"
#include "host/import/fuzz/candidate_check.h"
#include "host/import/mobaxterm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::decode_session_text({reinterpret_cast<const char*>(data), size});
  host::check_candidates(host::read_mobaxterm(text, "/nowhere/.ssh"));
  return 0;
}
