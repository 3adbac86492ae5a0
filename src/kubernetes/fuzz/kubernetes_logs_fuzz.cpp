// libFuzzer target for the Logs tab: the first byte picks plain or RE2 search and the
// length of the needle, taken from the start of the rest; the remainder is the retrieved text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kubernetes/logs.h"
#include "testsupport/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::kubernetes;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t needle_size = std::min<std::size_t>(data[0] >> 1, rest.size());
  const std::string_view needle = rest.substr(0, needle_size);
  rest.remove_prefix(needle_size);
  const LogWindow window = log_window(rest);
  FUZZ_CHECK(window.text.size() <= kLogWindowBytes && rest.ends_with(window.text));
  const auto lines = log_lines_of(window.text);
  FUZZ_CHECK(lines.size() <= kLogWindowLines);
  for (const auto line : lines) (void)log_display_text(line);
  const auto shown = shown_log_lines(lines);
  if (const auto found = search_log_lines(lines, shown, needle, (data[0] & 1) != 0))
    for (const std::size_t line : found->lines) FUZZ_CHECK(line < lines.size());
  return 0;
}
