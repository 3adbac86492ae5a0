// libFuzzer target for the tmux panel's reader: any bytes (invalid UTF-8 replaced) as the
// probe's output, filed as the panel files it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"
#include "tmux/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  const std::string text = base::utf8_lossy({reinterpret_cast<const char*>(data), size});
  tmux::TmuxTerminalState state;
  tmux::store_tmux_verdict(state, tmux::classify_tmux_reply(terminal::exec_outcome::Output{text}));
  return 0;
}
