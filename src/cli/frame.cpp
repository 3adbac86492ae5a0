#include "cli/frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane::cli {
namespace {

FrameError io_error(int err) {
  return {FrameError::Kind::Io, std::strerror(err)};
}

std::expected<void, FrameError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL: a client that went away is an error value, not a SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, FrameError> write_frame(int fd, FrameKind kind, std::string_view payload) {
  if (payload.size() > kMaxFramePayload)
    return std::unexpected(FrameError{FrameError::Kind::InvalidInput, "frame too large"});
  if (auto head = write_all(fd, frame_header(kind, static_cast<std::uint32_t>(payload.size()))); !head) return head;
  return write_all(fd, payload);
}

}  // namespace

std::expected<std::size_t, FrameError> FrameDecoder::feed(std::span<const std::uint8_t> data) {
  std::size_t used = 0;
  while (header_size_ < 5 && used < data.size()) {
    header_[header_size_++] = data[used++];
    if (header_size_ == 1 && header_[0] != 'J' && header_[0] != '1' && header_[0] != '2')
      return std::unexpected(FrameError{FrameError::Kind::InvalidData, "unknown frame"});
    if (header_size_ < 5) continue;
    length_ = (std::uint32_t{header_[1]} << 24) | (std::uint32_t{header_[2]} << 16) | (std::uint32_t{header_[3]} << 8) |
              std::uint32_t{header_[4]};
    if (length_ > kMaxFramePayload)
      return std::unexpected(FrameError{FrameError::Kind::InvalidData, "frame too large"});
  }
  if (header_size_ < 5) return used;
  const std::size_t take = std::min<std::size_t>(length_ - payload_.size(), data.size() - used);
  payload_.insert(payload_.end(), data.begin() + static_cast<std::ptrdiff_t>(used),
                  data.begin() + static_cast<std::ptrdiff_t>(used + take));
  complete_ = payload_.size() == length_;
  return used + take;
}

CliFrame FrameDecoder::take() {
  CliFrame frame{static_cast<FrameKind>(header_[0]), std::move(payload_)};
  *this = FrameDecoder();
  return frame;
}

std::expected<std::optional<CliFrame>, FrameError> FrameReader::read_frame() {
  while (!decoder_.complete()) {
    if (pos_ == len_) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_error(errno));
      }
      if (n == 0) {
        if (!decoder_.started()) return std::nullopt;
        return std::unexpected(FrameError{FrameError::Kind::UnexpectedEof, "unexpected end of stream"});
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
    }
    auto used = decoder_.feed(std::span(buffer_ + pos_, len_ - pos_));
    if (!used) return std::unexpected(used.error());
    pos_ += *used;
  }
  return decoder_.take();
}

std::string frame_header(FrameKind kind, std::uint32_t length) {
  std::string header(5, '\0');
  header[0] = static_cast<char>(kind);
  for (int i = 0; i < 4; ++i)
    header[static_cast<std::size_t>(1 + i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  return header;
}

std::expected<void, FrameError> write_cli_json_frame(int fd, std::string_view json) {
  return write_frame(fd, FrameKind::Json, json);
}

std::expected<void, FrameError> write_cli_data_frame(int fd, int stream, std::string_view bytes) {
  return write_frame(fd, stream == 0 ? FrameKind::Stdout : FrameKind::Stderr, bytes);
}

}  // namespace korvane::cli
