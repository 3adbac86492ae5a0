#pragma once

// Reads headers and data subpackets out of a byte stream that arrives in chunks of any
// size. Between frames it skips whatever is not a header start (line noise, the other
// end's echo); raw XON and XOFF bytes are flow control and never data.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "terminal/zmodem/wire.h"

namespace korvane::terminal::zmodem {

class FrameReader {
 public:
  // Subpackets longer than this are damage: a lost end marker.
  static constexpr std::size_t kMaxSubpacket = 8192;

  struct HeaderRead {
    Header header;
    bool crc32 = false;  // a CRC-32 binary header: its data subpackets carry CRC-32 too
  };
  struct PacketRead {
    std::uint8_t end = 0;  // kCrcE, kCrcG, kCrcQ or kCrcW; the bytes are in packet()
  };
  using Item = std::variant<std::monostate, HeaderRead, PacketRead>;

  // Takes bytes from the front of `in` until one item is complete (monostate: the input
  // ran out first). `used` tells how many were taken, also on an error, after which
  // the reader looks for a header again.
  std::expected<Item, Error> read(std::span<const std::uint8_t> in, std::size_t& used);

  // What the next read looks for.
  void expect_header();
  void expect_subpacket(bool crc32);
  bool in_subpacket() const { return state_ == State::Data || state_ == State::DataCrc; }

  const std::vector<std::uint8_t>& packet() const { return packet_; }

 private:
  enum class State : std::uint8_t { Seek, Pads, Encoding, Hex, Binary, Data, DataCrc };
  std::expected<Item, Error> step(std::uint8_t b);
  std::expected<Item, Error> finish_hex();
  std::expected<Item, Error> finish_binary();
  std::expected<Item, Error> finish_packet();
  Error crc_error() const { return {crc32_ ? Error::UnexpectedCrc32 : Error::UnexpectedCrc16}; }

  State state_ = State::Seek;
  bool crc32_ = false;
  bool escaped_ = false;
  bool delivered_ = false;  // packet_ was handed out; the next byte starts a new one
  std::uint8_t end_ = 0;
  std::vector<std::uint8_t> raw_;  // header bytes (hex digits or decoded binary), packet CRC bytes
  std::vector<std::uint8_t> packet_;
};

}  // namespace korvane::terminal::zmodem
