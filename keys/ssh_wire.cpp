#include "keys/ssh_wire.h"

namespace korvane::keys {

std::optional<std::uint32_t> WireReader::u32() {
  if (remaining() < 4) return std::nullopt;
  std::uint32_t v = (std::uint32_t{data_[at_]} << 24) | (std::uint32_t{data_[at_ + 1]} << 16) |
                    (std::uint32_t{data_[at_ + 2]} << 8) | std::uint32_t{data_[at_ + 3]};
  at_ += 4;
  return v;
}

std::optional<std::string_view> WireReader::string() {
  auto len = u32();
  if (!len || *len > remaining()) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(data_ + at_), *len);
  at_ += *len;
  return s;
}

std::optional<std::string_view> WireReader::mpint() {
  auto s = string();
  if (!s) return std::nullopt;
  if (!s->empty() && (static_cast<unsigned char>(s->front()) & 0x80)) return std::nullopt;  // negative
  while (!s->empty() && s->front() == '\0') s->remove_prefix(1);
  return s;
}

std::string_view WireReader::rest() const {
  return {reinterpret_cast<const char*>(data_ + at_), size_ - at_};
}

void WireWriter::u32(std::uint32_t v) {
  out_.push_back(static_cast<std::uint8_t>(v >> 24));
  out_.push_back(static_cast<std::uint8_t>(v >> 16));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
  out_.push_back(static_cast<std::uint8_t>(v));
}

void WireWriter::string(std::string_view bytes) {
  u32(static_cast<std::uint32_t>(bytes.size()));
  raw(bytes);
}

void WireWriter::mpint(std::string_view magnitude) {
  while (!magnitude.empty() && magnitude.front() == '\0') magnitude.remove_prefix(1);
  bool pad = !magnitude.empty() && (static_cast<unsigned char>(magnitude.front()) & 0x80);
  u32(static_cast<std::uint32_t>(magnitude.size() + (pad ? 1 : 0)));
  if (pad) out_.push_back(0);
  raw(magnitude);
}

void WireWriter::raw(std::string_view bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

std::optional<SecretBytes> base64_decode(std::string_view text) {
  SecretBytes out;
  if (!base::base64_decode(text, out, {.ignore = " \t\r\n"})) return std::nullopt;
  return out;
}

}  // namespace korvane::keys
