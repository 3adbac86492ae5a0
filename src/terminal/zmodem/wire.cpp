#include "terminal/zmodem/wire.h"

#include <cstdio>

namespace korvane::terminal::zmodem {
namespace {

std::string with_byte(const char* text, std::uint8_t b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s: 0x%02x", text, b);
  return buf;
}

constexpr std::array<std::uint32_t, 256> make_crc32_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc32Table = make_crc32_table();

constexpr std::array<std::uint16_t, 256> make_crc16_table() {
  std::array<std::uint16_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint16_t c = std::uint16_t(i << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? std::uint16_t((c << 1) ^ 0x1021) : std::uint16_t(c << 1);
    t[i] = c;
  }
  return t;
}
constexpr auto kCrc16Table = make_crc16_table();

constexpr char kHexDigits[] = "0123456789abcdef";

void put_hex(std::string& out, std::uint8_t b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 15]);
}

void put_escaped(std::string& out, std::uint8_t b, std::uint8_t& previous, bool escape_control) {
  if (must_escape(b, previous, escape_control)) {
    out.push_back(char(kZdle));
    out.push_back(char(b ^ 0x40));
  } else {
    out.push_back(char(b));
  }
  previous = b;
}

void put_crc(std::string& out, std::span<const std::uint8_t> covered, bool crc32, std::uint8_t& previous,
             bool escape_control) {
  if (crc32) {
    std::uint32_t c = ~crc32_update(covered, 0xFFFFFFFFu);
    for (int i = 0; i < 4; ++i) put_escaped(out, std::uint8_t(c >> (8 * i)), previous, escape_control);
  } else {
    std::uint16_t c = crc16(covered);
    put_escaped(out, std::uint8_t(c >> 8), previous, escape_control);
    put_escaped(out, std::uint8_t(c), previous, escape_control);
  }
}

}  // namespace

bool Error::tolerated() const {
  return kind == MalformedEncoding || kind == MalformedFrame || kind == MalformedHeader ||
         kind == UnexpectedCrc16 || kind == UnexpectedCrc32;
}

std::string Error::text() const {
  switch (kind) {
    case MalformedEncoding:
      return with_byte("malformed encoding type", byte);
    case MalformedFileSize:
      return "malformed file size";
    case MalformedFilename:
      return "malformed filename";
    case MalformedFrame:
      return with_byte("malformed frame type", byte);
    case MalformedHeader:
      return "malformed header";
    case MalformedPacket:
      return with_byte("malformed packet type", byte);
    case InvalidState:
      return "invalid state";
    case Backpressure:
      return "backpressure";
    case OutOfMemory:
      return "out of memory";
    case UnexpectedCrc16:
      return "unexpected CRC-16";
    case UnexpectedCrc32:
      return "unexpected CRC-32";
    case UnexpectedEof:
      return "unexpected EOF";
    case Unsupported:
      return "unsupported feature";
  }
  return {};
}

std::uint32_t Header::position() const {
  return std::uint32_t(flags[0]) | std::uint32_t(flags[1]) << 8 | std::uint32_t(flags[2]) << 16 |
         std::uint32_t(flags[3]) << 24;
}

Header Header::at(Frame type, std::uint32_t p) {
  return {type, {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)}};
}

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t b : bytes) crc = std::uint16_t((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
  return crc;
}

std::uint32_t crc32_update(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  for (std::uint8_t b : bytes) crc = kCrc32Table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool must_escape(std::uint8_t b, std::uint8_t previous, bool escape_control) {
  switch (b) {
    case kZdle:
    case 0x10:
    case 0x90:
    case kXon:
    case 0x91:
    case 0x13:
    case 0x93:
      return true;
    case 0x0D:
    case 0x8D:
      // "@" CR is the telnet escape of some terminal servers.
      return escape_control || (previous & 0x7F) == '@';
    default:
      return escape_control && (b & 0x60) == 0;
  }
}

void append_hex_header(std::string& out, const Header& h) {
  out += "**\x18";
  out.push_back(char(kHex));
  std::array<std::uint8_t, 5> covered{std::uint8_t(h.type), h.flags[0], h.flags[1], h.flags[2], h.flags[3]};
  for (std::uint8_t b : covered) put_hex(out, b);
  std::uint16_t c = crc16(covered);
  put_hex(out, std::uint8_t(c >> 8));
  put_hex(out, std::uint8_t(c));
  out += "\r\x8a";
  if (h.type != Frame::Ack && h.type != Frame::Fin) out.push_back(char(kXon));
}

void append_binary_header(std::string& out, const Header& h, bool crc32, bool escape_control) {
  out.push_back(char(kPad));
  out.push_back(char(kZdle));
  out.push_back(char(crc32 ? kBin32 : kBin16));
  std::array<std::uint8_t, 5> covered{std::uint8_t(h.type), h.flags[0], h.flags[1], h.flags[2], h.flags[3]};
  std::uint8_t previous = crc32 ? kBin32 : kBin16;
  for (std::uint8_t b : covered) put_escaped(out, b, previous, escape_control);
  put_crc(out, covered, crc32, previous, escape_control);
}

void append_subpacket(std::string& out, std::span<const std::uint8_t> data, std::uint8_t end, bool crc32,
                      bool escape_control) {
  std::uint8_t previous = 0;
  for (std::uint8_t b : data) put_escaped(out, b, previous, escape_control);
  out.push_back(char(kZdle));
  out.push_back(char(end));
  if (crc32) {
    std::uint32_t c = ~crc32_update(std::span(&end, 1), crc32_update(data, 0xFFFFFFFFu));
    previous = end;
    for (int i = 0; i < 4; ++i) put_escaped(out, std::uint8_t(c >> (8 * i)), previous, escape_control);
  } else {
    std::uint16_t c = crc16(std::span(&end, 1), crc16(data));
    previous = end;
    put_escaped(out, std::uint8_t(c >> 8), previous, escape_control);
    put_escaped(out, std::uint8_t(c), previous, escape_control);
  }
  if (end == kCrcW) out.push_back(char(kXon));
}

}  // namespace korvane::terminal::zmodem
