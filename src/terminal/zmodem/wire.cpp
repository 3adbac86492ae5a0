/*
 * Encodes ZMODEM headers and data subpackets and computes the checksums that protect them. The
 * append functions build on a caller's string: the CRC is taken over the raw bytes, and both data
 * and CRC then pass through the escaping rule in must_escape(). The escaping depends on the
 * preceding byte, so that byte is handed along from one write to the next. Lookup tables made at
 * compile time speed up the CRCs, and a table of bytes that need no escaping lets
 * append_subpacket() copy long runs at once.
 */
#include "terminal/zmodem/wire.h"

#include <cstdio>

namespace korvane::terminal::zmodem {
namespace {

std::string with_byte(const char* text, std::uint8_t b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s: 0x%02x", text, b);
  return buf;
}

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so eight
// input bytes fold into the CRC with eight independent lookups.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, 8>;

// Table 0 is the usual bytewise table for the reflected polynomial, lowest bit first. Each further
// table pushes the previous entry through one more zero byte.
constexpr Crc32Tables make_crc32_tables() {
  Crc32Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr Crc32Tables kCrc32 = make_crc32_tables();

// The same construction with the highest bit first, so the shifts run the other way and the index
// comes from the high byte.
constexpr Crc16Tables make_crc16_tables() {
  Crc16Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint16_t c = std::uint16_t(i << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? std::uint16_t((c << 1) ^ 0x1021) : std::uint16_t(c << 1);
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = std::uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
  return t;
}
constexpr Crc16Tables kCrc16 = make_crc16_tables();

// Bytes that go out as they are whatever came before them, without and with control
// escaping: runs of them are copied whole.
using ByteSet = std::array<bool, 256>;
// The preceding byte matters to must_escape() only when its low seven bits are '@', so testing 0
// and '@' covers all cases. CR and 0x8D therefore never count as plain, even where they would go
// out unescaped.
std::array<ByteSet, 2> make_plain_sets() {
  std::array<ByteSet, 2> t{};
  for (int control = 0; control < 2; ++control)
    for (int b = 0; b < 256; ++b)
      t[control][b] = !must_escape(std::uint8_t(b), 0, control) && !must_escape(std::uint8_t(b), '@', control);
  return t;
}

constexpr char kHexDigits[] = "0123456789abcdef";

void put_hex(std::string& out, std::uint8_t b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 15]);
}

// An escaped byte becomes kZdle and the byte with bit 6 flipped: 0x11 goes out as 0x18 0x51.
// previous keeps the raw value, which is what the next call must compare with.
void put_escaped(std::string& out, std::uint8_t b, std::uint8_t& previous, bool escape_control) {
  if (must_escape(b, previous, escape_control)) {
    out.push_back(char(kZdle));
    out.push_back(char(b ^ 0x40));
  } else {
    out.push_back(char(b));
  }
  previous = b;
}

// CRC-32 is complemented and goes out low byte first, CRC-16 high byte first. Their bytes can take
// any value, so they are escaped like data.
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
  return kind == MalformedEncoding || kind == MalformedFrame || kind == MalformedHeader || kind == UnexpectedCrc16 ||
         kind == UnexpectedCrc32;
}

std::string Error::text() const {
  switch (kind) {
    case MalformedEncoding: return with_byte("malformed encoding type", byte);
    case MalformedFileSize: return "malformed file size";
    case MalformedFilename: return "malformed filename";
    case MalformedFrame: return with_byte("malformed frame type", byte);
    case MalformedHeader: return "malformed header";
    case MalformedPacket: return with_byte("malformed packet type", byte);
    case InvalidState: return "invalid state";
    case Backpressure: return "backpressure";
    case OutOfMemory: return "out of memory";
    case UnexpectedCrc16: return "unexpected CRC-16";
    case UnexpectedCrc32: return "unexpected CRC-32";
    case UnexpectedEof: return "unexpected EOF";
    case Unsupported: return "unsupported feature";
  }
  return {};
}

// Low byte first, the inverse of at(): position 1024 is stored as flags 0, 4, 0, 0.
std::uint32_t Header::position() const {
  return std::uint32_t(flags[0]) | std::uint32_t(flags[1]) << 8 | std::uint32_t(flags[2]) << 16 |
         std::uint32_t(flags[3]) << 24;
}

Header Header::at(Frame type, std::uint32_t p) {
  return {type, {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)}};
}

// The result can be passed back in as crc to continue over further bytes. The running value is 16
// bits wide, so it is mixed into just the first two bytes of each block of eight; the tail loop
// handles the remaining zero to seven bytes. Starting from 0, "123456789" gives 0x31C3.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    crc = std::uint16_t(kCrc16[7][(crc >> 8) ^ p[0]] ^ kCrc16[6][(crc & 0xFF) ^ p[1]] ^ kCrc16[5][p[2]] ^
                        kCrc16[4][p[3]] ^ kCrc16[3][p[4]] ^ kCrc16[2][p[5]] ^ kCrc16[1][p[6]] ^ kCrc16[0][p[7]]);
  }
  for (; n > 0; ++p, --n) crc = std::uint16_t((crc << 8) ^ kCrc16[0][((crc >> 8) ^ *p) & 0xFF]);
  return crc;
}

// Neither presets nor complements the value, so calls can be chained; callers start with
// 0xFFFFFFFF and invert at the end. Done that way, "123456789" gives 0xCBF43926.
std::uint32_t crc32_update(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint32_t lo =
        crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    // The first byte has seven more behind it in the block, hence table 7; the last has none and
    // uses table 0.
    crc = kCrc32[7][lo & 0xFF] ^ kCrc32[6][(lo >> 8) & 0xFF] ^ kCrc32[5][(lo >> 16) & 0xFF] ^ kCrc32[4][lo >> 24] ^
          kCrc32[3][p[4]] ^ kCrc32[2][p[5]] ^ kCrc32[1][p[6]] ^ kCrc32[0][p[7]];
  }
  for (; n > 0; ++p, --n) crc = kCrc32[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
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
    case 0x93: return true;
    case 0x0D:
    case 0x8D:
      // "@" CR is the telnet escape of some terminal servers.
      return escape_control || (previous & 0x7F) == '@';
    // The mask matches 0x00 to 0x1F and 0x80 to 0x9F, the control characters with and without the
    // high bit.
    default: return escape_control && (b & 0x60) == 0;
  }
}

// The CRC covers the five raw bytes, not their hex digits. Digits never need escaping, so no
// escape setting is taken. The result is 21 bytes long, or 20 for ZACK and ZFIN, which go without
// the XON.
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

// Empty data is valid and yields just the end marker and its CRC. The caller's bytes are read in
// place and only appended to out.
void append_subpacket(std::string& out, std::span<const std::uint8_t> data, std::uint8_t end, bool crc32,
                      bool escape_control) {
  static const auto kPlain = make_plain_sets();
  const ByteSet& plain = kPlain[escape_control];
  // Room for one escape in eight bytes plus the trailer, which takes at most 11 bytes: 1024 bytes
  // of data reserve 1168. Denser escapes only make the string grow again.
  out.reserve(out.size() + data.size() + data.size() / 8 + 16);
  std::uint8_t previous = 0;
  const std::uint8_t* p = data.data();
  const std::uint8_t* const stop = p + data.size();
  while (p < stop) {
    const std::uint8_t* run = p;
    while (p < stop && plain[*p]) ++p;
    if (p > run) {
      out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
      // In "a@\r" the run "a@" leaves '@' here, so the CR that ended the run is escaped; in "ab\r"
      // it goes out as it is.
      previous = p[-1];
    }
    if (p < stop) put_escaped(out, *p++, previous, escape_control);
  }
  out.push_back(char(kZdle));
  out.push_back(char(end));
  if (crc32) {
    // The CRC covers the data and the end byte, but not the kZdle between them.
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
