#pragma once

// Server-sent events as the model services stream them: the body's bytes cut into lines
// (LF, CR or CR LF, also when a CR LF pair is split between two pieces), the lines read
// by the event-stream field rules into events, and the interface of a protocol's decoder
// that turns each event into ProviderEvents.
//
//   EventStream stream;
//   auto fed = stream.feed(piece, take);   // take(event) for complete events; the rest waits
//   if (!fed) fail(fed.error());           // a line past 8 MiB
//   ... at the body's end: stream.end(take) gives the last event, if one was pending.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/provider.h"
#include "assistant/records.h"

namespace korvane::assistant {

inline constexpr std::size_t kMaxEventLine = std::size_t{8} << 20;

// The unfinished line between two pieces.
struct LineBuffer {
  std::string line;
  bool after_cr = false;
};

// What is left at the body's end: the last line, when it had no line end.
std::optional<std::string> finish_event_lines(LineBuffer& buffer);

struct SseEvent {
  std::string data;  // the data lines joined with LF
  std::optional<std::string> event;
  bool operator==(const SseEvent&) const = default;
};

// Lines to events: a comment (":") is skipped, "data" appends, "event" names, an empty
// line dispatches an event that has data.
class EventStream {
 public:
  // Gets each event as it is complete; it lasts until the call returns. False stops the
  // reading, and the stream is then spent.
  using Sink = std::function<bool(const SseEvent&)>;

  // Hands on each complete event of `bytes`; the rest waits for the next piece. A line
  // (LF, CR or CR LF ended) past 8 MiB gives the Protocol error "a line of the answer was
  // too long".
  std::expected<void, ProviderError> feed(std::string_view bytes, const Sink& take);
  // The body has ended: its last line is read and a pending event dispatched.
  void end(const Sink& take);
  // Whether an event has begun that no blank line has ended yet: a body that ends now was cut.
  bool mid_event() const { return !buffer_.line.empty() || has_data_; }

 private:
  bool take_line(std::string_view line, const Sink& take);
  void add_data(std::string_view value);

  LineBuffer buffer_;
  // The event being gathered; its data's room is kept from one event to the next.
  SseEvent pending_;
  bool has_data_ = false;
};

using DecodeResult = std::expected<void, ProviderError>;

// One protocol's reading of one answer; a fresh decoder per attempt.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Appends what the event says to `out`, or gives the error that ends the answer; the
  // caller's list keeps its room from one event to the next.
  virtual DecodeResult read(const SseEvent& event, std::vector<ProviderEvent>& out) = 0;
  // The protocol's own end of the answer has been seen.
  virtual bool is_done() const = 0;
  // The raw record the answer leaves for later requests to the same source, if any.
  virtual std::optional<Json> finish() = 0;
};

}  // namespace korvane::assistant
