#pragma once

// The end of a session is told inside the terminal: a dimmed line in square brackets on
// a line of its own, written through the VT state like output, so it scrolls and stays in
// the scrollback. It never reaches the transport.

#include <string>
#include <string_view>

#include "vt/processor.h"
#include "vt/terminal.h"

namespace korvane::terminal {

// CR LF, dim, "[", the text, "]", reset, CR LF.
std::string frame_notice(std::string_view text);

// With the terminal locked: ends an open synchronized update of `processor` first, so
// the notice lands after everything received before it.
void write_terminal_notice_with(vt::Terminal& term, vt::Processor& processor, std::string_view text);
// The same through a fresh processor (the UI thread's notices).
void write_terminal_notice(vt::Terminal& term, std::string_view text);

}  // namespace korvane::terminal
