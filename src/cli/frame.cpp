#include "cli/frame.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane::cli {
namespace {

FrameError io_error(int err) {
  return {FrameError::Kind::Io, std::strerror(err)};
}

// Header and payload leave in one call, so a stream of output frames costs one system
// call each rather than two.
std::expected<void, FrameError> write_frame(int fd, FrameKind kind, std::string_view payload) {
  if (payload.size() > kMaxFramePayload)
    return std::unexpected(FrameError{FrameError::Kind::InvalidInput, "frame too large"});
  const std::string header = frame_header(kind, static_cast<std::uint32_t>(payload.size()));
  std::string_view parts[2] = {header, payload};
  std::size_t first = 0;
  while (first < 2) {
    iovec io[2];
    std::size_t count = 0;
    for (std::size_t i = first; i < 2; ++i) io[count++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    msghdr message{};
    message.msg_iov = io;
    message.msg_iovlen = count;
    // MSG_NOSIGNAL: a client that went away is an error value, not a SIGPIPE.
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(errno));
    }
    auto sent = static_cast<std::size_t>(n);
    while (first < 2 && sent >= parts[first].size()) {
      sent -= parts[first].size();
      ++first;
    }
    if (first < 2) parts[first].remove_prefix(sent);
  }
  return {};
}

}  // namespace

std::expected<std::size_t, FrameError> FrameDecoder::feed(std::span<const std::uint8_t> data,
                                                          const FrameDataSink* pass) {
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
  const std::size_t take = std::min<std::size_t>(length_ - payload_.size() - passed_, data.size() - used);
  const auto kind = static_cast<FrameKind>(header_[0]);
  if (pass && kind != FrameKind::Json) {
    if (take > 0) (*pass)(kind, std::string_view(reinterpret_cast<const char*>(data.data() + used), take));
    passed_ += take;
  } else {
    payload_.insert(payload_.end(), data.begin() + static_cast<std::ptrdiff_t>(used),
                    data.begin() + static_cast<std::ptrdiff_t>(used + take));
  }
  complete_ = payload_.size() + passed_ == length_;
  return used + take;
}

CliFrame FrameDecoder::take() {
  CliFrame frame{static_cast<FrameKind>(header_[0]), std::move(payload_)};
  *this = FrameDecoder();
  return frame;
}

std::expected<std::optional<CliFrame>, FrameError> FrameReader::read_frame() {
  return next_frame(nullptr);
}

std::expected<std::optional<CliFrame>, FrameError> FrameReader::read_frame(const FrameDataSink& pass) {
  return next_frame(&pass);
}

std::expected<std::optional<CliFrame>, FrameError> FrameReader::next_frame(const FrameDataSink* pass) {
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
    auto used = decoder_.feed(std::span(buffer_ + pos_, len_ - pos_), pass);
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
