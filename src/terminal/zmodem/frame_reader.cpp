/*
 * Decodes a chunked byte stream into checked ZMODEM headers and subpackets, keeping all progress
 * in members so that a chunk may end at any byte. read() jumps over noise and copies runs of plain
 * data in bulk; the bytes in between go to step(), which moves the state machine. Once the check
 * bytes are in, a finish function compares the CRC and picks the next state. A finished header
 * leaves the reader seeking, so the caller has to call expect_subpacket() after a header that
 * carries data.
 */
#include "terminal/zmodem/frame_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korvane::terminal::zmodem {
namespace {

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_flow_control(std::uint8_t b) {
  return b == kXon || b == 0x13 || b == 0x91 || b == 0x93;
}

// The byte a ZDLE escape stands for; none for an escape that means nothing.
int unescape(std::uint8_t c) {
  // 0x7F and 0xFF have letters of their own because the 0x40 rule below cannot produce them. By
  // that rule 0x58 gives 0x18 and 0x51 gives 0x11, while 0x20 is refused. The int result keeps -1
  // apart from a decoded 0xFF.
  if (c == 'l') return 0x7F;
  if (c == 'm') return 0xFF;
  if ((c & 0x60) == 0x40) return c ^ 0x40;
  return -1;
}

// How many bytes from the front are data as they stand: no ZDLE, no flow control.
std::size_t plain_run(std::span<const std::uint8_t> in) {
  static constexpr auto kSpecial = [] {
    // Bytes, not bools: the run below ors four of them without a branch.
    std::array<std::uint8_t, 256> t{};
    // These have to match the bytes step() treats specially: one absent here would be copied into
    // the packet as data instead of being dropped or starting an escape.
    for (int b : {int(kZdle), 0x11, 0x13, 0x91, 0x93}) t[std::size_t(b)] = 1;
    return t;
  }();
  // Steps of four stop at a group that holds a special byte; the single steps then find its exact
  // place and also cover a tail shorter than four.
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i + 4 <= n && !(kSpecial[in[i]] | kSpecial[in[i + 1]] | kSpecial[in[i + 2]] | kSpecial[in[i + 3]])) i += 4;
  while (i < n && !kSpecial[in[i]]) ++i;
  return i;
}

}  // namespace

void FrameReader::expect_header() {
  state_ = State::Seek;
  escaped_ = false;
  raw_.clear();
}

void FrameReader::expect_subpacket(bool crc32) {
  state_ = State::Data;
  crc32_ = crc32;
  escaped_ = false;
  raw_.clear();
  packet_.clear();
}

std::expected<FrameReader::Item, Error> FrameReader::read(std::span<const std::uint8_t> in, std::size_t& used) {
  used = 0;
  // packet_ outlives the read that completed it, so the caller can use packet() until it reads
  // again.
  if (delivered_) {
    delivered_ = false;
    packet_.clear();
  }
  while (used < in.size()) {
    if (state_ == State::Seek) {
      // Between frames only a pad matters.
      const void* pad = std::memchr(in.data() + used, kPad, in.size() - used);
      if (!pad) {
        used = in.size();
        break;
      }
      used = std::size_t(static_cast<const std::uint8_t*>(pad) - in.data());
    } else if (state_ == State::Data && !escaped_) {
      // With 8190 bytes held and a run of 5, room is 2: two bytes are copied and three count as
      // used. A packet of exactly 8192 can still end properly, since a ZDLE next makes the run 0
      // and step() takes the marker.
      std::size_t run = plain_run(in.subspan(used));
      std::size_t room = kMaxSubpacket - packet_.size();
      packet_.insert(packet_.end(), in.begin() + std::ptrdiff_t(used),
                     in.begin() + std::ptrdiff_t(used + std::min(run, room)));
      if (run > room) {
        // The byte past the limit is the damage, as when fed one at a time.
        used += room + 1;
        expect_header();
        return std::unexpected(crc_error());
      }
      used += run;
      if (used == in.size()) break;
    }
    // The byte counts as used before step() judges it, so the caller does not feed an offending
    // byte again.
    auto r = step(in[used++]);
    if (!r) {
      expect_header();
      return r;
    }
    if (!std::holds_alternative<std::monostate>(*r)) return r;
  }
  return Item{};
}

std::expected<FrameReader::Item, Error> FrameReader::step(std::uint8_t b) {
  switch (state_) {
    case State::Seek:
      if (b == kPad) state_ = State::Pads;
      return Item{};
    case State::Pads:
      if (b == kZdle)
        state_ = State::Encoding;
      else if (b != kPad)
        state_ = State::Seek;
      return Item{};
    case State::Encoding:
      raw_.clear();
      escaped_ = false;
      if (b == kHex) {
        state_ = State::Hex;
      } else if (b == kBin16 || b == kBin32) {
        crc32_ = b == kBin32;
        state_ = State::Binary;
      } else {
        return std::unexpected(Error{Error::MalformedEncoding, b});
      }
      return Item{};
    case State::Hex:
      if (hex_value(b) < 0) return std::unexpected(Error{Error::MalformedHeader});
      raw_.push_back(b);
      // Seven bytes as digit pairs: type, four flags and a two-byte CRC.
      if (raw_.size() == 14) return finish_hex();
      return Item{};
    case State::Binary: {
      // Only a bare flow control byte is dropped; one straight after a ZDLE fails in unescape().
      if (!escaped_ && is_flow_control(b)) return Item{};
      if (!escaped_ && b == kZdle) {
        escaped_ = true;
        return Item{};
      }
      int v = b;
      if (escaped_) {
        escaped_ = false;
        v = unescape(b);
        if (v < 0) return std::unexpected(Error{Error::MalformedHeader});
      }
      raw_.push_back(std::uint8_t(v));
      // Five header bytes plus a CRC of four or two, counted after unescaping.
      if (raw_.size() == (crc32_ ? 9u : 7u)) return finish_binary();
      return Item{};
    }
    case State::Data:
    case State::DataCrc: {
      if (!escaped_ && is_flow_control(b)) return Item{};
      if (!escaped_ && b == kZdle) {
        escaped_ = true;
        return Item{};
      }
      int v = b;
      if (escaped_) {
        escaped_ = false;
        // The range test needs kCrcE to kCrcW to be contiguous. It applies only while data is
        // read; among the CRC bytes an escaped end marker is damage.
        if (state_ == State::Data && b >= kCrcE && b <= kCrcW) {
          end_ = b;
          state_ = State::DataCrc;
          raw_.clear();
          return Item{};
        }
        v = unescape(b);
        if (v < 0) return std::unexpected(crc_error());
      }
      if (state_ == State::Data) {
        if (packet_.size() == kMaxSubpacket) return std::unexpected(crc_error());
        packet_.push_back(std::uint8_t(v));
        return Item{};
      }
      raw_.push_back(std::uint8_t(v));
      if (raw_.size() == (crc32_ ? 4u : 2u)) return finish_packet();
      return Item{};
    }
  }
  return Item{};
}

std::expected<FrameReader::Item, Error> FrameReader::finish_hex() {
  std::array<std::uint8_t, 7> v{};
  for (std::size_t i = 0; i < 7; ++i) v[i] = std::uint8_t(hex_value(raw_[2 * i]) << 4 | hex_value(raw_[2 * i + 1]));
  state_ = State::Seek;
  // The CRC covers type and flags and arrives high byte first: 0x12 then 0x34 means 0x1234. It is
  // checked before the type's range, so a garbled type is reported as CRC damage.
  std::uint16_t crc = crc16(std::span(v.data(), 5));
  if (crc != (std::uint16_t(v[5]) << 8 | v[6])) return std::unexpected(Error{Error::UnexpectedCrc16});
  if (v[0] > kLastFrame) return std::unexpected(Error{Error::MalformedFrame, v[0]});
  return HeaderRead{Header{Frame(v[0]), {v[1], v[2], v[3], v[4]}}, false};
}

std::expected<FrameReader::Item, Error> FrameReader::finish_binary() {
  state_ = State::Seek;
  std::span<const std::uint8_t> covered(raw_.data(), 5);
  if (crc32_) {
    std::uint32_t crc = ~crc32_update(covered, 0xFFFFFFFFu);
    // Unlike the CRC-16, this one arrives low byte first: 78 56 34 12 means 0x12345678.
    std::uint32_t got = std::uint32_t(raw_[5]) | std::uint32_t(raw_[6]) << 8 | std::uint32_t(raw_[7]) << 16 |
                        std::uint32_t(raw_[8]) << 24;
    if (crc != got) return std::unexpected(Error{Error::UnexpectedCrc32});
  } else if (crc16(covered) != (std::uint16_t(raw_[5]) << 8 | raw_[6])) {
    return std::unexpected(Error{Error::UnexpectedCrc16});
  }
  if (raw_[0] > kLastFrame) return std::unexpected(Error{Error::MalformedFrame, raw_[0]});
  return HeaderRead{Header{Frame(raw_[0]), {raw_[1], raw_[2], raw_[3], raw_[4]}}, crc32_};
}

std::expected<FrameReader::Item, Error> FrameReader::finish_packet() {
  const std::uint8_t end = end_;
  bool ok;
  if (crc32_) {
    // The CRC runs over the data and then the end marker, which packet_ does not hold, so a
    // changed marker fails the check as well.
    std::uint32_t crc = ~crc32_update(std::span(&end, 1), crc32_update(packet_, 0xFFFFFFFFu));
    std::uint32_t got = std::uint32_t(raw_[0]) | std::uint32_t(raw_[1]) << 8 | std::uint32_t(raw_[2]) << 16 |
                        std::uint32_t(raw_[3]) << 24;
    ok = crc == got;
  } else {
    ok = crc16(std::span(&end, 1), crc16(packet_)) == (std::uint16_t(raw_[0]) << 8 | raw_[1]);
  }
  if (!ok) return std::unexpected(crc_error());
  // After a frame's last subpacket comes a header; otherwise more data.
  if (end == kCrcE || end == kCrcW)
    state_ = State::Seek;
  else
    state_ = State::Data;
  raw_.clear();
  delivered_ = true;
  return PacketRead{end};
}

}  // namespace korvane::terminal::zmodem
