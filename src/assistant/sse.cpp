#include "assistant/sse.h"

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

// The next CR or LF at or after `from`.
std::size_t line_end(std::string_view bytes, std::size_t from) {
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (bytes[i] == '\n' || bytes[i] == '\r') return i;
  return std::string_view::npos;
}

}  // namespace

namespace {

// Calls `take` with each complete line, straight from `bytes` when nothing was held over.
template <class Take>
std::optional<ProviderError> each_line(LineBuffer& buffer, std::string_view bytes, Take take) {
  std::size_t at = 0;
  if (buffer.after_cr && !bytes.empty()) {
    buffer.after_cr = false;
    if (bytes.front() == '\n') at = 1;
  }
  while (at < bytes.size()) {
    const auto end = line_end(bytes, at);
    const auto piece = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (end == std::string_view::npos) {
      if (!grow_line(buffer.line, piece)) return line_too_long();
      break;
    }
    if (buffer.line.empty()) {
      if (piece.size() > kMaxEventLine) return line_too_long();
      take(piece);
    } else {
      if (!grow_line(buffer.line, piece)) return line_too_long();
      take(std::string_view(buffer.line));
      buffer.line.clear();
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

std::expected<std::vector<std::string>, ProviderError> split_event_lines(LineBuffer& buffer, std::string_view bytes) {
  std::vector<std::string> lines;
  if (auto failed = each_line(buffer, bytes, [&](std::string_view line) { lines.emplace_back(line); }))
    return std::unexpected(std::move(*failed));
  return lines;
}

std::optional<std::string> finish_event_lines(LineBuffer& buffer) {
  buffer.after_cr = false;
  if (buffer.line.empty()) return std::nullopt;
  std::string last = std::move(buffer.line);
  buffer.line.clear();
  return last;
}

std::expected<std::vector<SseEvent>, ProviderError> EventStream::feed(std::string_view bytes) {
  std::vector<SseEvent> events;
  if (auto failed = each_line(buffer_, bytes, [&](std::string_view line) { take_line(line, events); }))
    return std::unexpected(std::move(*failed));
  return events;
}

std::vector<SseEvent> EventStream::end() {
  std::vector<SseEvent> events;
  if (auto last = finish_event_lines(buffer_)) take_line(*last, events);
  take_line({}, events);
  return events;
}

void EventStream::take_line(std::string_view line, std::vector<SseEvent>& out) {
  if (line.empty()) {
    if (data_) out.push_back({std::move(*data_), std::move(event_)});
    data_.reset();
    event_.reset();
    return;
  }
  if (line.front() == ':') return;
  std::string repaired;
  if (!is_ascii(line) && !base::is_valid_utf8(line)) repaired = base::utf8_lossy(line);
  const std::string_view view = repaired.empty() ? line : std::string_view(repaired);
  const auto colon = view.find(':');
  const std::string_view field = view.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : view.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "event") {
    event_ = std::string(value);
  } else if (field == "data") {
    if (data_) {
      data_->push_back('\n');
      data_->append(value);
    } else {
      data_ = std::string(value);
    }
  }
}

}  // namespace korvane::assistant
