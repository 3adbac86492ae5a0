#pragma once

// Raw DEFLATE (no zlib or gzip wrapper), into wiped buffers since what it packs is
// decrypted sync data. A large input is packed in pieces of kDeflatePiece bytes on up to
// four threads, each piece primed with the 32 KiB before it: one stream all the same, that
// any inflater reads.
//
// `DeflateStream` packs a text while it is still being written: once more than two pieces
// have come, each piece goes to a helper thread (korvane-sync-deflate) as it fills, so the
// writer and up to three packers work at once; the last piece, once the text ends, goes to
// whichever packer is free, and the writer helps with what is left. Its bytes are the same
// whenever the text was appended.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/secure.h"

namespace korvane::sync {

inline constexpr std::size_t kDeflatePiece = std::size_t{1} << 18;

enum class InflateFault { corrupt, too_large };

class DeflateStream {
 public:
  // Text in a wiped buffer, as the writers of secret JSON keep it.
  using Text = std::vector<char, base::WipingAllocator<char>>;

  explicit DeflateStream(int level = 6);
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  // Destroying a stream that was not finished abandons it.
  ~DeflateStream();

  // The caller appends the text here. Its front may still hold the end of the text already
  // handed off, as the window of the next piece; only what was appended since the last
  // `pack_ready` is new.
  Text& text() { return text_; }
  // Hands every full piece of the text so far to the helpers.
  void pack_ready() {
    if (text_.size() - window_ > (cut_ ? kDeflatePiece : 2 * kDeflatePiece)) hand_off();
  }
  // Marks the text as complete. When it was cut into pieces, what is left of it is queued as
  // the last piece for any packer to take. Nothing may be appended afterwards.
  void end_text();
  // Gives the stream up before its end: queued pieces are dropped, and the helpers stop after
  // the pieces they hold. Nothing else may be called afterwards.
  void abandon();
  // Packs the pieces queued so far on the calling thread, when it has nothing else to do.
  void help() { work(false); }
  // Waits until every piece is packed and gives the whole stream; none when zlib failed (out
  // of memory).
  std::optional<base::SecretBytes> finish();

 private:
  struct Piece {
    std::shared_ptr<const Text> text;
    std::size_t window_start = 0;
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t index = 0;
    bool last = false;
  };
  void hand_off();
  void queue(std::vector<Piece> pieces);
  void pack(const Piece& piece);
  // Packs queued pieces until none is left (or, for a helper, until the stream closes).
  void work(bool helper);

  int level_;
  Text text_;
  std::size_t window_ = 0;
  bool cut_ = false;
  bool ended_ = false;
  std::size_t handed_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Piece> queue_;
  // Pieces handed off and not yet packed, queued or in a packer's hands.
  std::size_t unpacked_ = 0;
  bool closed_ = false;
  std::vector<base::SecretBytes> packed_;
  // The helpers are declared last so that they are destroyed first, before the members they
  // use.
  std::vector<std::jthread> helpers_;
};

// At most `limit` bytes of output; one more is `too_large`.
std::expected<base::SecretBytes, InflateFault> raw_inflate(std::span<const std::uint8_t> packed, std::uint64_t limit);

}  // namespace korvane::sync
