#include "sync/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace korvane::sync {

namespace {

constexpr std::size_t kChunk = 32 * 1024;
// Negative window bits: raw DEFLATE, 32 KiB window.
constexpr int kRawWindow = -15;

}  // namespace

base::SecretBytes raw_deflate(std::span<const std::uint8_t> plain, int level) {
  z_stream stream{};
  base::SecretBytes out;
  if (deflateInit2(&stream, level, Z_DEFLATED, kRawWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  // Sync JSON packs to a tenth or less: room for a quarter is rarely outgrown, where the
  // worst-case bound would zero and wipe a buffer as large as the input.
  out.resize(std::min<std::size_t>(plain.size() / 4 + 256, deflateBound(&stream, plain.size())));
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  while (true) {
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const int status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) {
      stream.total_out = 0;
      break;
    }
    out.resize(out.size() * 2);
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::expected<base::SecretBytes, InflateFault> raw_inflate(std::span<const std::uint8_t> packed, std::uint64_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindow) != Z_OK) return std::unexpected(InflateFault::corrupt);
  base::SecretBytes out;
  std::array<std::uint8_t, kChunk> buffer{};
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  bool too_large = false;
  while (status != Z_STREAM_END) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = buffer.size() - stream.avail_out;
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (out.size() + produced > limit) {
      too_large = true;
      break;
    }
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) break;  // the input ended early
  }
  inflateEnd(&stream);
  base::secure_zero(buffer.data(), buffer.size());
  if (too_large) return std::unexpected(InflateFault::too_large);
  if (status == Z_STREAM_END) return out;
  return std::unexpected(InflateFault::corrupt);
}

}  // namespace korvane::sync
