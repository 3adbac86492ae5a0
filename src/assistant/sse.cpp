#include "assistant/sse.h"

namespace korvane::assistant {

std::expected<std::vector<std::string>, ProviderError> split_event_lines(LineBuffer&, std::string_view) {
  return std::vector<std::string>{};
}
std::optional<std::string> finish_event_lines(LineBuffer&) {
  return std::nullopt;
}
std::expected<std::vector<SseEvent>, ProviderError> EventStream::feed(std::string_view) {
  return std::vector<SseEvent>{};
}
std::vector<SseEvent> EventStream::end() {
  return {};
}
void EventStream::take_line(std::string_view, std::vector<SseEvent>&) {}

}  // namespace korvane::assistant
