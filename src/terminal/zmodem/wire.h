#pragma once

// The ZMODEM wire: frame types, header encodings, ZDLE escaping and the two CRCs.
//
// A header is a frame type and four bytes. Position headers (ZRPOS, ZDATA, ZEOF, ZACK)
// carry a little-endian offset in them; the others carry flags, with ZF0 in the last
// byte. Hex headers ("**" ZDLE "B") are plain ASCII; binary ones ("*" ZDLE "A" or "C")
// are ZDLE-escaped and end in a CRC-16 or CRC-32. Data follows ZFILE and ZDATA as
// subpackets: escaped bytes, ZDLE and an end byte, then the CRC of the bytes and the
// end byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvane::terminal::zmodem {

inline constexpr std::uint8_t kPad = 0x2A;  // '*'
inline constexpr std::uint8_t kZdle = 0x18;
inline constexpr std::uint8_t kBin16 = 'A';
inline constexpr std::uint8_t kHex = 'B';
inline constexpr std::uint8_t kBin32 = 'C';
inline constexpr std::uint8_t kXon = 0x11;

// Subpacket ends.
inline constexpr std::uint8_t kCrcE = 'h';  // end of frame, no answer
inline constexpr std::uint8_t kCrcG = 'i';  // more follows, no answer
inline constexpr std::uint8_t kCrcQ = 'j';  // more follows, acknowledge
inline constexpr std::uint8_t kCrcW = 'k';  // end of frame, acknowledge

enum class Frame : std::uint8_t {
  RqInit = 0,
  RInit = 1,
  SInit = 2,
  Ack = 3,
  File = 4,
  Skip = 5,
  Nak = 6,
  Abort = 7,
  Fin = 8,
  RPos = 9,
  Data = 10,
  Eof = 11,
  FErr = 12,
  Crc = 13,
  Challenge = 14,
  Compl = 15,
  Can = 16,
  FreeCnt = 17,
  Command = 18,
  Stderr = 19,
};
inline constexpr std::uint8_t kLastFrame = 19;

// ZRINIT ZF0 bits.
inline constexpr std::uint8_t kCanFdx = 0x01;
inline constexpr std::uint8_t kCanOvio = 0x02;
inline constexpr std::uint8_t kCanFc32 = 0x20;
inline constexpr std::uint8_t kEscCtl = 0x40;

// Ten CAN, ten backspaces: what either side sends when it gives up.
inline constexpr std::string_view kAbortSequence =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08";

// The errors of the protocol engine, in the order their kinds are listed to users.
struct Error {
  enum Kind : std::uint8_t {
    MalformedEncoding,
    MalformedFileSize,
    MalformedFilename,
    MalformedFrame,
    MalformedHeader,
    MalformedPacket,
    InvalidState,
    Backpressure,
    OutOfMemory,
    UnexpectedCrc16,
    UnexpectedCrc32,
    UnexpectedEof,
    Unsupported,
  };
  Kind kind = InvalidState;
  std::uint8_t byte = 0;  // the offending byte of the three "malformed ...: 0x.." kinds

  // Line noise, which the protocol's own retransmission repairs.
  bool tolerated() const;
  std::string text() const;
};

struct Header {
  Frame type = Frame::RqInit;
  std::array<std::uint8_t, 4> flags{};

  std::uint32_t position() const;
  std::uint8_t zf0() const { return flags[3]; }
  static Header at(Frame type, std::uint32_t position);
};

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
// Running CRC-32 without the final inversion; start with 0xFFFFFFFF.
std::uint32_t crc32_update(std::span<const std::uint8_t> bytes, std::uint32_t crc);

// ZDLE escaping of one byte. `previous` is the last byte sent before it.
bool must_escape(std::uint8_t byte, std::uint8_t previous, bool escape_control);

// Appends to `out`.
void append_hex_header(std::string& out, const Header& header);
void append_binary_header(std::string& out, const Header& header, bool crc32, bool escape_control);
void append_subpacket(std::string& out, std::span<const std::uint8_t> data, std::uint8_t end, bool crc32,
                      bool escape_control);

}  // namespace korvane::terminal::zmodem
