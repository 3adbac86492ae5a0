// libFuzzer target for the instance socket's frame decoder: any bytes as the stream a peer
// sends, fed whole and again in small pieces. Both must give the same frames and the same
// error, and the frames, written out again, must be exactly the bytes they came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/frame.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace korvane::cli;

struct Decoded {
  std::string frames;  // written out again
  std::optional<std::string> error;
  bool partial = false;  // a frame had begun when the bytes ran out
};

// Feeds `data` in pieces of the sizes `piece` gives.
template <class Piece>
Decoded decode(std::span<const std::uint8_t> data, Piece piece) {
  Decoded out;
  FrameDecoder decoder;
  std::size_t at = 0;
  for (std::size_t k = 0; at < data.size(); ++k) {
    const std::size_t end = std::min(data.size(), at + piece(k));
    while (at < end) {
      auto used = decoder.feed(data.subspan(at, end - at));
      if (!used) {
        out.error = used.error().message;
        return out;
      }
      at += *used;
      if (decoder.complete()) {
        CliFrame frame = decoder.take();
        FUZZ_CHECK(frame.payload.size() <= kMaxFramePayload);
        out.frames += frame_header(frame.kind, static_cast<std::uint32_t>(frame.payload.size()));
        out.frames.append(frame.payload.begin(), frame.payload.end());
      } else {
        FUZZ_CHECK(at == end);
      }
    }
  }
  out.partial = decoder.started();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const Decoded whole = decode(input, [&](std::size_t) { return size; });
  const Decoded split = decode(input, [&](std::size_t k) { return 1 + data[k % size] % 13; });
  FUZZ_CHECK(whole.frames == split.frames && whole.error == split.error && whole.partial == split.partial);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(bytes.starts_with(whole.frames));
  if (!whole.error && !whole.partial) FUZZ_CHECK(whole.frames.size() == size);
  return 0;
}
