/*
 * Wraps a message in escape codes and feeds it to the terminal through the caller's processor or a
 * temporary one.
 */
#include "terminal/notices.h"

namespace korvane::terminal {

std::string frame_notice(std::string_view text) {
  std::string out = "\r\n\x1b[2m[";
  out += text;
  out += "]\x1b[0m\r\n";
  return out;
}

void write_terminal_notice_with(vt::Terminal& term, vt::Processor& processor, std::string_view text) {
  if (processor.sync_active()) processor.stop_sync(term);
  processor.feed(term, frame_notice(text));
}

void write_terminal_notice(vt::Terminal& term, std::string_view text) {
  // Parser state is per processor, so a sequence half read elsewhere cannot swallow this notice.
  vt::Processor fresh;
  write_terminal_notice_with(term, fresh, text);
}

}  // namespace korvane::terminal
