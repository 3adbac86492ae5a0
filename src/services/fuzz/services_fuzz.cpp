// libFuzzer target for the Services panel's readers: any bytes (invalid UTF-8 replaced) as
// the listing probe, a unit's status, its journal and a command's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "services/details.h"
#include "services/linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  const auto probe = services::parse_services_probe(text);
  if (const auto* unsupported = std::get_if<services::ServicesUnsupported>(&probe))
    (void)services::unsupported_text(*unsupported);
  if (const auto status = services::parse_service_status(text)) (void)services::status_fields(*status);
  (void)services::status_outcome(terminal::exec_outcome::Output{text});
  (void)services::journal_outcome(terminal::exec_outcome::Output{text});
  (void)services::service_command_error(text);
  return 0;
}
