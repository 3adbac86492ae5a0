// libFuzzer target for the Processes panel's reader: any bytes (as the transport gives
// them, invalid UTF-8 replaced) before and after a NUL are two readings in a row, so the
// second is measured against the first's baseline; then its rows sorted and searched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "processes/model.h"

namespace {

using namespace korvane;

processes::ProcessBaseline read_once(std::string_view text, const processes::ProcessBaseline& before, bool cut) {
  const auto read = processes::read_processes(terminal::ExecOutput{std::string(text), cut}, before, 1, 1'700'000'000);
  const auto* reading = std::get_if<processes::ProcessReading>(&read);
  if (!reading) return before;
  for (const auto key : {processes::SortKey::Memory, processes::SortKey::Cpu})
    for (const std::string_view query : {"", "a", "1"})
      (void)processes::visible_rows(*reading->snapshot, query, {key, key == processes::SortKey::Cpu});
  return reading->baseline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  const std::size_t split = text.find('\0');
  const std::string_view first = std::string_view(text).substr(0, split);
  const auto baseline = read_once(first, {}, false);
  if (split != std::string::npos) (void)read_once(std::string_view(text).substr(split + 1), baseline, size % 2 == 1);
  return 0;
}
