// libFuzzer target for the History panel's readers: any bytes (invalid UTF-8 replaced) as
// the probe's output, and as a bash, zsh and fish history file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "history/reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  (void)history::read_history_output(terminal::ExecOutput{text, size % 2 == 1});
  (void)history::collapse_repeats(history::read_bash(text));
  (void)history::collapse_repeats(history::read_zsh(text));
  (void)history::collapse_repeats(history::read_fish(text));
  return 0;
}
