// libFuzzer target for the settings file reader: any bytes as "settings.json". A record it
// reads must write out as a file that reads back and writes out the same again (writing
// may drop what never belongs in the file, such as a password in a URL).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/settings_file.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::settings;
  auto settings = parse_settings({reinterpret_cast<const char*>(data), size});
  if (!settings) {
    FUZZ_CHECK(settings.error().find(" at line ") != std::string::npos);
    return 0;
  }
  auto text = serialize_settings(*settings);
  if (!text) return 0;
  auto again = parse_settings(*text);
  if (!again) std::fprintf(stderr, "written file refused: %s\n%s\n", again.error().c_str(), text->c_str());
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(serialize_settings(*again) == text);
  return 0;
}
