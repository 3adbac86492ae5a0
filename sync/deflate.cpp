#include "sync/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/secure.h"
#include "base/thread_name.h"

namespace korvane::sync {

namespace {

constexpr std::size_t kChunk = 32 * 1024;
// Negative window bits: raw DEFLATE, 32 KiB window.
constexpr int kRawWindow = -15;
constexpr std::size_t kWindow = std::size_t{1} << 15;
// At most this many threads pack one input, the caller's among them once it is written.
constexpr unsigned kMostThreads = 4;

// zlib's own state keeps the window, a copy of the last 32 KiB of the text (the secret
// records among it): its blocks come from the wiped allocator like every buffer of ours.
// zlib frees a block without its size, so the size is kept in front of it.
constexpr std::size_t kBlockHead = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

voidpf wiped_zalloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = std::size_t{items} * size + kBlockHead;
  try {
    auto* block = static_cast<unsigned char*>(base::allocate_wiped_block(bytes, 1));
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kBlockHead;
  } catch (const std::bad_alloc&) {
    return Z_NULL;
  }
}

void wiped_zfree(voidpf, voidpf address) {
  if (address == Z_NULL) return;
  auto* block = static_cast<unsigned char*>(address) - kBlockHead;
  std::size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  base::free_wiped_block(block, bytes);
}

z_stream wiped_stream() {
  z_stream stream{};
  stream.zalloc = wiped_zalloc;
  stream.zfree = wiped_zfree;
  return stream;
}

// One piece of a stream: primed with the input before it as its window, so that matches
// reach back across the cut, and ended on a byte boundary (a sync flush) unless it is the
// last, so that the pieces laid end to end are one raw DEFLATE stream. Empty on a failure.
base::SecretBytes deflate_piece(std::span<const std::uint8_t> window, std::span<const std::uint8_t> piece, bool last,
                                int level) {
  z_stream stream = wiped_stream();
  base::SecretBytes out;
  if (deflateInit2(&stream, level, Z_DEFLATED, kRawWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) return out;
  if (!window.empty() && deflateSetDictionary(&stream, window.data(), static_cast<uInt>(window.size())) != Z_OK) {
    deflateEnd(&stream);
    return out;
  }
  // Sync JSON packs to a tenth of its size or less, so room for a quarter is rarely
  // outgrown. The worst-case bound would zero and later wipe a buffer as large as the input.
  out.resize(std::min<std::size_t>(piece.size() / 4 + 256, deflateBound(&stream, piece.size()) + 16));
  stream.next_in = const_cast<Bytef*>(piece.data());
  stream.avail_in = static_cast<uInt>(piece.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  bool failed = false;
  while (true) {
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_END) break;
    // A flush is complete once it leaves room in the output, or has nothing left to write.
    if (!last && stream.avail_in == 0 && ((status == Z_OK && stream.avail_out > 0) || status == Z_BUF_ERROR)) break;
    if (status != Z_OK) {
      failed = true;
      break;
    }
    out.resize(out.size() * 2);
  }
  out.resize(failed ? 0 : stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

DeflateStream::DeflateStream(int level) : level_(level) {}

DeflateStream::~DeflateStream() {
  abandon();
  helpers_.clear();
}

void DeflateStream::abandon() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  wake_.notify_all();
}

void DeflateStream::hand_off() {
  // The full pieces share the old buffer. The text after the last full piece moves to a new
  // buffer, behind the window of earlier text that its packing needs.
  auto whole = std::make_shared<Text>(std::move(text_));
  std::size_t start = window_;
  std::vector<Piece> pieces;
  while (whole->size() - start > kDeflatePiece) {
    pieces.push_back({whole, start - std::min(start, kWindow), start, kDeflatePiece, handed_ + pieces.size(), false});
    start += kDeflatePiece;
  }
  window_ = std::min(start, kWindow);
  text_ = Text();
  text_.reserve(kWindow + kDeflatePiece + kDeflatePiece / 4);
  text_.insert(text_.end(), whole->begin() + static_cast<std::ptrdiff_t>(start - window_), whole->end());
  cut_ = true;
  queue(std::move(pieces));
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2U, kMostThreads);
  while (helpers_.size() + 1 < threads && helpers_.size() < handed_) {
    helpers_.emplace_back([this] {
      base::set_thread_name("sync-deflate");
      work(true);
    });
  }
}

void DeflateStream::queue(std::vector<Piece> pieces) {
  handed_ += pieces.size();
  {
    const std::lock_guard lock(mutex_);
    packed_.resize(handed_);
    unpacked_ += pieces.size();
    for (Piece& piece : pieces) queue_.push_back(std::move(piece));
  }
  wake_.notify_all();
}

void DeflateStream::end_text() {
  if (ended_) return;
  ended_ = true;
  if (!cut_) return;
  auto rest = std::make_shared<Text>(std::move(text_));
  std::vector<Piece> last;
  last.push_back({rest, 0, window_, rest->size() - window_, handed_, true});
  queue(std::move(last));
}

void DeflateStream::pack(const Piece& piece) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.text->data());
  base::SecretBytes out = deflate_piece({bytes + piece.window_start, piece.start - piece.window_start},
                                        {bytes + piece.start, piece.length}, piece.last, level_);
  const std::lock_guard lock(mutex_);
  packed_[piece.index] = std::move(out);
  if (--unpacked_ == 0) done_.notify_all();
}

void DeflateStream::work(bool helper) {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (!helper || closed_) return;
      wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      continue;
    }
    const Piece piece = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    pack(piece);
    lock.lock();
  }
}

std::optional<base::SecretBytes> DeflateStream::finish() {
  // Each piece costs a stream start and a flush of its own, so for a text of only a few
  // pieces one stream is cheaper. A text that was never cut is packed whole.
  if (!cut_) {
    ended_ = true;
    auto whole = deflate_piece({}, {reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()}, true, level_);
    // Even an empty text packs to some bytes, so an empty result means the packing failed.
    if (whole.empty()) return std::nullopt;
    return whole;
  }
  end_text();
  work(false);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unpacked_ == 0; });
  std::size_t total = 0;
  for (const auto& piece : packed_) {
    if (piece.empty()) return std::nullopt;
    total += piece.size();
  }
  base::SecretBytes out;
  out.reserve(total);
  for (const auto& piece : packed_) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

std::expected<base::SecretBytes, InflateFault> raw_inflate(std::span<const std::uint8_t> packed, std::uint64_t limit) {
  z_stream stream = wiped_stream();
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
