#pragma once

// Decoding of long runs of well-formed UTF-8 many bytes at a time, for the parser's ground state.
// It takes only what it can decode whole and plain: characters from U+00A0 up, no ASCII, no C1
// control, nothing ill-formed. At anything else it stops and leaves the rest to the byte-wise
// decoder, which gives the same result for what it took.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::vt {

struct Utf8Blocks {
  const uint8_t* next;  // the first byte not taken
  size_t chars;         // characters written
};

// Decodes from `p` (at a lead byte) into `out`, which has room for `room` characters, while 33
// bytes and 32 characters of room remain. Writes past the characters it reports, inside the room.
using Utf8BlockDecoder = Utf8Blocks (*)(const uint8_t* p, const uint8_t* end, char32_t* out, size_t room);

// The decoder for this processor, or nullptr where it has none.
Utf8BlockDecoder utf8_block_decoder();

// Every decoder this processor can run, the fastest first: what the one chosen would leave to
// slower processors is checked by running each.
std::span<const Utf8BlockDecoder> utf8_block_decoders();

}  // namespace korvane::vt
