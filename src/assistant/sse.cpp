#include "assistant/sse.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/unicode.h"

namespace korvane::assistant {
namespace {

ProviderError line_too_long() {
  return {.kind = ProviderErrorKind::Protocol,
          .detail = "a line of the answer was too long",
          .status = std::nullopt,
          .retry_after = std::nullopt};
}

// Appends `bytes` to the line, failing once it would pass the cap.
bool grow_line(std::string& line, std::string_view bytes) {
  if (bytes.size() > kMaxEventLine - line.size()) return false;
  line.append(bytes);
  return true;
}

// Most lines are ASCII: they need no decoding to be well-formed.
bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Finds line ends by the library's byte search. The next CR and the next LF are each
// kept until passed: a stream with only one kind of line end searches for the other once
// a piece, and none is searched again for each of its lines.
class LineEnds {
 public:
  explicit LineEnds(std::string_view bytes) : bytes_(bytes), lf_(find(0, '\n')), cr_(find(0, '\r')) {}

  // The next CR or LF at or after `from`.
  std::size_t next(std::size_t from) {
    if (lf_ < from) lf_ = find(from, '\n');
    if (cr_ < from) cr_ = find(from, '\r');
    return std::min(lf_, cr_);
  }

 private:
  std::size_t find(std::size_t from, char c) const {
    if (from < bytes_.size() && bytes_[from] == c) return from;  // the blank line that ends an event
    const void* at = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes_.data()) : std::string_view::npos;
  }

  std::string_view bytes_;
  std::size_t lf_;  // npos once there is none left
  std::size_t cr_;
};

}  // namespace

namespace {

// Calls `take` with each complete line, straight from `bytes` when nothing was held over,
// until it returns false.
template <class Take>
std::optional<ProviderError> each_line(LineBuffer& buffer, std::string_view bytes, Take take) {
  LineEnds ends(bytes);
  std::size_t at = 0;
  if (buffer.after_cr && !bytes.empty()) {
    buffer.after_cr = false;
    if (bytes.front() == '\n') at = 1;
  }
  while (at < bytes.size()) {
    const auto end = ends.next(at);
    const auto piece = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos) {
      if (!grow_line(buffer.line, piece)) return line_too_long();
      break;
    }
    if (buffer.line.empty()) {
      if (piece.size() > kMaxEventLine) return line_too_long();
      if (!take(piece)) return std::nullopt;
    } else {
      if (!grow_line(buffer.line, piece)) return line_too_long();
      const bool more = take(std::string_view(buffer.line));
      buffer.line.clear();
      if (!more) return std::nullopt;
    }
    at = end + 1;
    if (bytes[end] == '\r') {
      if (at == bytes.size())
        buffer.after_cr = true;
      else if (bytes[at] == '\n')
        ++at;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> finish_event_lines(LineBuffer& buffer) {
  buffer.after_cr = false;
  if (buffer.line.empty()) return std::nullopt;
  std::string last = std::move(buffer.line);
  buffer.line.clear();
  return last;
}

std::expected<void, ProviderError> EventStream::feed(std::string_view bytes, const Sink& take) {
  if (auto failed = each_line(buffer_, bytes, [&](std::string_view line) { return take_line(line, take); }))
    return std::unexpected(std::move(*failed));
  return {};
}

void EventStream::end(const Sink& take) {
  if (auto last = finish_event_lines(buffer_))
    if (!take_line(*last, take)) return;
  take_line({}, take);
}

bool EventStream::take_line(std::string_view line, const Sink& take) {
  if (line.empty()) {
    const bool more = !has_data_ || take(pending_);
    pending_.data.clear();
    pending_.event.reset();
    has_data_ = false;
    return more;
  }
  if (line.front() == ':') return true;
  if (line.starts_with("data:") && is_ascii(line)) {
    add_data(line.substr(line.size() > 5 && line[5] == ' ' ? 6 : 5));
    return true;
  }
  std::string repaired;
  if (!is_ascii(line) && !base::is_valid_utf8(line)) repaired = base::utf8_lossy(line);
  const std::string_view view = repaired.empty() ? line : std::string_view(repaired);
  const auto colon = view.find(':');
  const std::string_view field = view.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : view.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "event") {
    pending_.event = std::string(value);
  } else if (field == "data") {
    add_data(value);
  }
  return true;
}

void EventStream::add_data(std::string_view value) {
  if (has_data_) pending_.data.push_back('\n');
  pending_.data.append(value);
  has_data_ = true;
}

}  // namespace korvane::assistant
