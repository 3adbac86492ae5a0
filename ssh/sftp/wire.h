#pragma once

// SFTP version 3 on the wire (draft-ietf-secsh-filexfer-02): packet numbers,
// flags, ATTRS, and bounds-checked reading and big-endian writing of fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ssh::sftp {

namespace fxp {
inline constexpr std::uint8_t kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kWrite = 6, kLstat = 7,
                              kSetstat = 9, kOpendir = 11, kReaddir = 12, kRemove = 13, kMkdir = 14, kRmdir = 15,
                              kRealpath = 16, kStat = 17, kRename = 18, kReadlink = 19, kSymlink = 20, kStatus = 101,
                              kHandle = 102, kData = 103, kName = 104, kAttrs = 105, kExtended = 200,
                              kExtendedReply = 201;
}  // namespace fxp

namespace fx {
inline constexpr std::uint32_t kOk = 0, kEof = 1, kNoSuchFile = 2, kPermissionDenied = 3, kFailure = 4,
                               kNoConnection = 6, kConnectionLost = 7;
}  // namespace fx

namespace pflag {
inline constexpr std::uint32_t kRead = 0x01, kWrite = 0x02, kCreat = 0x08, kTrunc = 0x10, kExcl = 0x20;
}  // namespace pflag

namespace attr {
inline constexpr std::uint32_t kSize = 0x1, kUidGid = 0x2, kPermissions = 0x4, kAcModTime = 0x8,
                               kExtended = 0x80000000u;
}  // namespace attr

// OpenSSH's own limit on one packet; anything longer is taken as a broken peer.
inline constexpr std::uint32_t kMaxPacket = 256 * 1024;

struct Attrs {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> uid, gid;
  std::optional<std::uint32_t> permissions;
  std::optional<std::uint32_t> atime, mtime;
};

// Builds one packet: length, type, then the fields; finish() fills in the length.
class PacketWriter {
 public:
  explicit PacketWriter(std::uint8_t type, std::size_t reserve = 64);
  // A request packet: the type followed by room for the id that the session fills.
  static PacketWriter request(std::uint8_t type, std::size_t reserve = 64);
  PacketWriter& u32(std::uint32_t v);
  PacketWriter& u64(std::uint64_t v);
  PacketWriter& string(std::string_view s);
  PacketWriter& bytes(std::span<const std::uint8_t> b);
  PacketWriter& attrs(const Attrs& a);
  // Puts the request id right after the type; the id is chosen when sending.
  void set_id(std::uint32_t id);
  std::vector<std::uint8_t> finish();

 private:
  std::vector<std::uint8_t> out_;
};

// A finished packet that begins `start` bytes into its buffer, so that a header
// can be written in front of data that was read into place.
struct FramedPacket {
  std::vector<std::uint8_t> buffer;
  std::size_t start = 0;
  std::span<const std::uint8_t> bytes() const { return std::span(buffer).subspan(start); }
  // Puts the request id right after the type, as PacketWriter::set_id does.
  void set_id(std::uint32_t id);
};

// The data of one WRITE, read straight into the packet that carries it: the
// buffer keeps room in front for the header (handles of up to 256 bytes, the
// protocol's limit), which is written once the handle and offset are known.
class WriteChunk {
 public:
  explicit WriteChunk(std::size_t size) : buffer_(kHeadRoom + size) {}
  std::span<std::uint8_t> data() { return std::span(buffer_).subspan(kHeadRoom); }
  std::size_t size() const { return buffer_.size() - kHeadRoom; }
  void truncate(std::size_t size) { buffer_.resize(kHeadRoom + std::min(size, this->size())); }
  // The WRITE request with the id left for the session; a longer handle than
  // the room holds costs a copy of the data.
  FramedPacket into_write(std::string_view handle, std::uint64_t offset) &&;

 private:
  // length, type, id, the handle's length and bytes, offset, the data's length
  static constexpr std::size_t kHeadRoom = 4 + 1 + 4 + 4 + 256 + 8 + 4;
  std::vector<std::uint8_t> buffer_;
};

// Reads fields from one packet's body; a field past the end makes ok() false and
// every later read return zeros.
class PacketReader {
 public:
  explicit PacketReader(std::span<const std::uint8_t> body) : data_(body) {}
  std::uint32_t u32();
  std::uint64_t u64();
  // Raw bytes of a string field.
  std::string string();
  Attrs attrs();
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == data_.size(); }

 private:
  bool need(std::size_t n);
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace korvane::ssh::sftp
