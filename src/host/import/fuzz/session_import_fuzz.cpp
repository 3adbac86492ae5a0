// libFuzzer target for Xshell and SecureCRT session files: any bytes as one file, decoded
// as those programs save it, read by both readers at the top and in a subfolder.
#include <cstddef>
#include <cstdint>

#include "base/session_text.h"
#include "host/import/fuzz/candidate_check.h"
#include "host/import/session_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::host;
  const std::string text = korvane::base::decode_session_text({reinterpret_cast<const char*>(data), size});
  for (const SessionFile& file : {SessionFile{"/s/web.xsh", ""}, SessionFile{"/s/Prod/Default.ini", "Prod"}}) {
    std::vector<ImportCandidate> found;
    if (auto c = xshell_candidate(text, file)) found.push_back(std::move(*c));
    if (auto c = securecrt_candidate(text, file, "/nowhere/.ssh")) found.push_back(std::move(*c));
    check_candidates(found);
  }
  return 0;
}
