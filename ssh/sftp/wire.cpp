#include "ssh/sftp/wire.h"

namespace korvane::ssh::sftp {

namespace {

std::uint8_t* put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  return at;
}

}  // namespace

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
  put_u32(out_.data() + 5, id);
}

std::vector<std::uint8_t> PacketWriter::finish() {
  put_u32(out_.data(), static_cast<std::uint32_t>(out_.size() - 4));
  return std::move(out_);
}

void FramedPacket::set_id(std::uint32_t id) {
  put_u32(buffer.data() + start + 5, id);
}

FramedPacket WriteChunk::into_write(std::string_view handle, std::uint64_t offset) && {
  const std::size_t head = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
  if (head > kHeadRoom) {
    auto packet = PacketWriter::request(fxp::kWrite, handle.size() + size() + 20);
    packet.string(handle).u64(offset).bytes(data());
    return FramedPacket{packet.finish(), 0};
  }
  const std::size_t start = kHeadRoom - head;
  std::uint8_t* at = put_u32(buffer_.data() + start, static_cast<std::uint32_t>(buffer_.size() - start - 4));
  *at++ = fxp::kWrite;
  at = put_u32(at, 0);
  at = put_u32(at, static_cast<std::uint32_t>(handle.size()));
  at = std::copy(handle.begin(), handle.end(), at);
  at = put_u32(at, static_cast<std::uint32_t>(offset >> 32));
  at = put_u32(at, static_cast<std::uint32_t>(offset));
  put_u32(at, static_cast<std::uint32_t>(size()));
  return FramedPacket{std::move(buffer_), start};
}

bool PacketReader::need(std::size_t n) {
  if (!ok_ || data_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  return true;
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
