#include "cli/frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane::cli {
namespace {

FrameError io_error(int err) { return {FrameError::Kind::Io, std::strerror(err)}; }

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

std::expected<bool, FrameError> FrameReader::read_exact(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (pos_ == len_) {
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io_error(errno));
      }
      if (n == 0) {
        if (done == 0) return false;
        return std::unexpected(FrameError{FrameError::Kind::UnexpectedEof, "unexpected end of stream"});
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
    }
    const std::size_t take = std::min(size - done, len_ - pos_);
    std::memcpy(out + done, buffer_ + pos_, take);
    pos_ += take;
    done += take;
  }
  return true;
}

std::expected<std::optional<CliFrame>, FrameError> FrameReader::read_frame() {
  std::uint8_t tag = 0;
  auto got = read_exact(&tag, 1);
  if (!got) return std::unexpected(got.error());
  if (!*got) return std::nullopt;
  if (tag != 'J' && tag != '1' && tag != '2')
    return std::unexpected(FrameError{FrameError::Kind::InvalidData, "unknown frame"});
  std::uint8_t len_bytes[4];
  auto len = read_exact(len_bytes, 4);
  if (!len) return std::unexpected(len.error());
  if (!*len) return std::unexpected(FrameError{FrameError::Kind::UnexpectedEof, "unexpected end of stream"});
  const std::uint32_t length = (std::uint32_t{len_bytes[0]} << 24) | (std::uint32_t{len_bytes[1]} << 16) |
                               (std::uint32_t{len_bytes[2]} << 8) | std::uint32_t{len_bytes[3]};
  if (length > kMaxFramePayload)
    return std::unexpected(FrameError{FrameError::Kind::InvalidData, "frame too large"});
  CliFrame frame{static_cast<FrameKind>(tag), {}};
  if (length > 0) {
    frame.payload.resize(length);
    auto body = read_exact(frame.payload.data(), length);
    if (!body) return std::unexpected(body.error());
    if (!*body) return std::unexpected(FrameError{FrameError::Kind::UnexpectedEof, "unexpected end of stream"});
  }
  return frame;
}

std::string frame_header(FrameKind kind, std::uint32_t length) {
  std::string header(5, '\0');
  header[0] = static_cast<char>(kind);
  for (int i = 0; i < 4; ++i) header[static_cast<std::size_t>(1 + i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
  return header;
}

std::expected<void, FrameError> write_cli_json_frame(int fd, std::string_view json) {
  return write_frame(fd, FrameKind::Json, json);
}

std::expected<void, FrameError> write_cli_data_frame(int fd, int stream, std::string_view bytes) {
  return write_frame(fd, stream == 0 ? FrameKind::Stdout : FrameKind::Stderr, bytes);
}

}  // namespace korvane::cli
