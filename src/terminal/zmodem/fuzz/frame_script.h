#pragma once

// The ZMODEM fuzz targets' input: a script of frames that this builds with valid CRCs, so
// that the fuzzer's runs reach the protocol behind the checks. Each step is an opcode
// byte and what it takes:
//   0 hex header       type, four flag bytes
//   1 binary header    type, four flag bytes; opcode bit 4: CRC-32, bit 5: escape control
//   2 subpacket        end, two length bytes; the data repeats the bytes that follow
//   3 file info        size and time bytes, then a name up to the next NUL of the input
//   4 raw bytes        a length byte, then that many bytes as they stand
//   5 damage           two bytes: where in what is built so far, and the bit to flip
//   6 cut             the stream is cut here into another chunk of the feed
//   7 wait             the clock moves on by the next byte times 100 ms
// Unknown opcodes are their own bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal/zmodem/wire.h"

namespace korvane::terminal::zmodem::fuzzing {

struct Chunk {
  std::string bytes;
  int wait_100ms = 0;  // before this chunk
};

class Script {
 public:
  explicit Script(std::span<const std::uint8_t> input) : in_(input) {}

  std::vector<Chunk> build() {
    chunks_.emplace_back();
    while (at_ < in_.size()) step(next());
    return std::move(chunks_);
  }

 private:
  std::uint8_t next() { return at_ < in_.size() ? in_[at_++] : 0; }
  std::string& out() { return chunks_.back().bytes; }

  Header header() {
    Header h;
    h.type = static_cast<Frame>(next() % (kLastFrame + 2));
    for (auto& f : h.flags) f = next();
    return h;
  }

  void step(std::uint8_t op) {
    const bool crc32 = op & 0x10, escape = op & 0x20;
    switch (op & 0x0F) {
      case 0: append_hex_header(out(), header()); break;
      case 1: append_binary_header(out(), header(), crc32, escape); break;
      case 2: {
        static constexpr std::uint8_t kEnds[] = {kCrcE, kCrcG, kCrcQ, kCrcW};
        const std::uint8_t end = kEnds[next() % 4];
        std::size_t length = next();
        length |= std::size_t(next() & 0x3F) << 8;  // up to 16 KiB: past the reader's limit
        std::vector<std::uint8_t> data(length);
        const std::size_t from = at_, left = in_.size() - at_;
        for (std::size_t i = 0; i < length; ++i) data[i] = left ? in_[from + i % left] : std::uint8_t(i);
        at_ += std::min(length, left);
        append_subpacket(out(), data, end, crc32, escape);
        break;
      }
      case 3: {
        std::string info;
        const std::uint32_t size = next() | std::uint32_t(next()) << 8 | std::uint32_t(next()) << 16;
        const std::uint32_t time = next() | std::uint32_t(next()) << 8;
        while (at_ < in_.size() && in_[at_] != 0) info.push_back(char(in_[at_++]));
        ++at_;
        info.push_back('\0');
        info += std::to_string(size) + " " + std::to_string(time) + " 100644";
        info.push_back('\0');
        append_subpacket(out(), std::span(reinterpret_cast<const std::uint8_t*>(info.data()), info.size()), kCrcW,
                         crc32, escape);
        break;
      }
      case 4: {
        const std::size_t n = std::min<std::size_t>(next(), in_.size() - at_);
        out().append(reinterpret_cast<const char*>(in_.data() + at_), n);
        at_ += n;
        break;
      }
      case 5: {
        const std::uint8_t where = next(), bit = next();
        if (!out().empty()) out()[out().size() - 1 - where % out().size()] ^= char(1 << (bit % 8));
        break;
      }
      case 6: chunks_.emplace_back(); break;
      case 7:
        chunks_.emplace_back();
        chunks_.back().wait_100ms = next();
        break;
      default: out().push_back(char(op)); break;
    }
  }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  std::vector<Chunk> chunks_;
};

}  // namespace korvane::terminal::zmodem::fuzzing
