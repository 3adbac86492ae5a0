#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {

PacketWriter::PacketWriter(std::uint8_t type, std::size_t reserve) {
  out_.reserve(reserve + 9);
  out_.resize(4);
  out_.push_back(type);
}

PacketWriter PacketWriter::request(std::uint8_t type, std::size_t reserve) {
  PacketWriter w(type, reserve);
  w.u32(0);
  return w;
}

PacketWriter& PacketWriter::u8(std::uint8_t v) {
  out_.push_back(v);
  return *this;
}

PacketWriter& PacketWriter::u32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
  return *this;
}

PacketWriter& PacketWriter::u64(std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
  return *this;
}

PacketWriter& PacketWriter::string(std::string_view s) {
  u32(static_cast<std::uint32_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
  return *this;
}

PacketWriter& PacketWriter::bytes(std::span<const std::uint8_t> b) {
  u32(static_cast<std::uint32_t>(b.size()));
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}

PacketWriter& PacketWriter::attrs(const Attrs& a) {
  std::uint32_t flags = 0;
  if (a.size) flags |= attr::kSize;
  if (a.uid && a.gid) flags |= attr::kUidGid;
  if (a.permissions) flags |= attr::kPermissions;
  if (a.atime && a.mtime) flags |= attr::kAcModTime;
  u32(flags);
  if (flags & attr::kSize) u64(*a.size);
  if (flags & attr::kUidGid) u32(*a.uid).u32(*a.gid);
  if (flags & attr::kPermissions) u32(*a.permissions);
  if (flags & attr::kAcModTime) u32(*a.atime).u32(*a.mtime);
  return *this;
}

void PacketWriter::set_id(std::uint32_t id) {
  // The id goes at offset 5, after length and type; writers leave room for it.
  for (int i = 0; i < 4; ++i) out_[5 + i] = static_cast<std::uint8_t>(id >> (24 - 8 * i));
}

std::vector<std::uint8_t> PacketWriter::finish() {
  const auto n = static_cast<std::uint32_t>(out_.size() - 4);
  for (int i = 0; i < 4; ++i) out_[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  return std::move(out_);
}

bool PacketReader::need(std::size_t n) {
  if (!ok_ || data_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t PacketReader::u8() {
  if (!need(1)) return 0;
  return data_[pos_++];
}

std::uint32_t PacketReader::u32() {
  if (!need(4)) return 0;
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_++];
  return v;
}

std::uint64_t PacketReader::u64() {
  if (!need(8)) return 0;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | data_[pos_++];
  return v;
}

std::string PacketReader::string() {
  const std::uint32_t n = u32();
  if (!need(n)) return {};
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += n;
  return s;
}

Attrs PacketReader::attrs() {
  Attrs a;
  const std::uint32_t flags = u32();
  if (flags & attr::kSize) a.size = u64();
  if (flags & attr::kUidGid) {
    a.uid = u32();
    a.gid = u32();
  }
  if (flags & attr::kPermissions) a.permissions = u32();
  if (flags & attr::kAcModTime) {
    a.atime = u32();
    a.mtime = u32();
  }
  if (flags & attr::kExtended) {
    const std::uint32_t count = u32();
    // Each pair needs at least eight bytes, so a huge count fails at the bounds.
    for (std::uint32_t i = 0; i < count && ok_; ++i) {
      (void)string();
      (void)string();
    }
  }
  return a;
}

}  // namespace korvane::ssh::sftp
