#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"

namespace korvane::cli {

// The largest payload of one frame.
inline constexpr std::size_t kMaxFramePayload = 16 * 1024 * 1024;

enum class FrameKind : char { Json = 'J', Stdout = '1', Stderr = '2' };

// A payload may hold a link with its password: its buffers are wiped when let go.
struct CliFrame {
  FrameKind kind;
  base::SecretBytes payload;
};

struct FrameError {
  enum class Kind { InvalidData, InvalidInput, UnexpectedEof, Io };
  Kind kind;
  std::string message;  // "unknown frame", "frame too large", or the system's text
};

// Takes the bytes of an output frame (Stdout or Stderr) piece by piece, straight from
// where they were read, instead of a whole payload.
using FrameDataSink = std::function<void(FrameKind kind, std::string_view bytes)>;

// Takes a frame's bytes as they arrive. The payload grows with what really came, never
// ahead of it to the size the header announces.
class FrameDecoder {
 public:
  // Uses bytes of `data` up to the end of one frame; gives how many it used. With
  // `pass`, an output frame's bytes go there and its payload stays empty.
  std::expected<std::size_t, FrameError> feed(std::span<const std::uint8_t> data, const FrameDataSink* pass = nullptr);
  // A whole frame is there (take it before feeding more).
  bool complete() const { return complete_; }
  // Some bytes of a frame came, not yet all.
  bool started() const { return header_size_ > 0 && !complete_; }
  CliFrame take();

 private:
  std::uint8_t header_[5] = {};
  std::size_t header_size_ = 0;
  std::uint32_t length_ = 0;
  base::SecretBytes payload_;
  std::size_t passed_ = 0;  // payload bytes handed to a sink
  bool complete_ = false;
};

// Reads frames from a blocking socket through a 64 KiB buffer, which a stream of output
// takes in few reads. Not thread-safe: one reader per connection.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  ~FrameReader() { base::secure_zero(buffer_, sizeof buffer_); }
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  // A frame; none when the peer closed cleanly before the first byte of a frame.
  std::expected<std::optional<CliFrame>, FrameError> read_frame();
  // As read_frame, but an output frame's bytes go to `pass` as they are read, with no
  // copy of their own; the frame then comes with an empty payload.
  std::expected<std::optional<CliFrame>, FrameError> read_frame(const FrameDataSink& pass);

 private:
  std::expected<std::optional<CliFrame>, FrameError> next_frame(const FrameDataSink* pass);
  int fd_;
  FrameDecoder decoder_;
  std::uint8_t buffer_[64 * 1024];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// The five header bytes: the tag and the big-endian length.
std::string frame_header(FrameKind kind, std::uint32_t length);

// Writes one whole frame, header then payload; refuses oversized payloads before writing.
std::expected<void, FrameError> write_cli_json_frame(int fd, std::string_view json);
// `stream` 0 is standard output ("1"), 1 is standard error ("2").
std::expected<void, FrameError> write_cli_data_frame(int fd, int stream, std::string_view bytes);

}  // namespace korvane::cli
