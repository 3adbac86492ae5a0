/*
 * Turns one mouse report into bytes for the program, or declines it. Mode bits and the caller's
 * memory first decide whether it is taken. Button, motion and modifiers then add up to one code,
 * written as SGR decimals or as characters offset by 32. The cell and a pressed button stay in the
 * memory for the next call.
 */
#include "terminal/mouse.h"

#include "base/unicode.h"
#include "vt/modes.h"

namespace korvane::terminal {
namespace {

std::uint32_t button_code(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return 0;
    case MouseButton::Middle: return 1;
    case MouseButton::Right: return 2;
    case MouseButton::WheelUp: return 64;
    case MouseButton::WheelDown: return 65;
    case MouseButton::None: break;
  }
  return 3;
}

// False means the value does not fit: 2047 is the last two-byte UTF-8 character, 255 the last
// single byte.
bool append_value(std::string& out, std::uint32_t value, bool utf8) {
  if (utf8) {
    if (value > 2047) return false;
    base::append_utf8(out, char32_t(value));
  } else {
    if (value > 255) return false;
    out.push_back(char(value));
  }
  return true;
}

}  // namespace

MouseOutcome encode_mouse_report(const MouseReport& report, std::uint32_t modes, MouseMemory& memory) {
  // Shift withholds a report unless a reported button is still held, so a drag already begun still
  // gets its release.
  if (report.shift && !memory.held) return {};
  const bool any = (modes & vt::mode::kMouseModes) != 0;
  if (report.kind == MouseKind::Motion) {
    const bool motion = (modes & vt::mode::kMouseMotion) || ((modes & vt::mode::kMouseDrag) && memory.held);
    if (!motion) return {};
    if (memory.last_cell == std::pair(report.column, report.row)) return {true, {}};
  } else if (!any) {
    return {};
  }

  // Dragging with left and Control held gives 0 + 32 + 16 = 48.
  std::uint32_t code =
      report.kind == MouseKind::Motion ? (memory.held ? button_code(*memory.held) : 3) : button_code(report.button);
  std::uint32_t bits = (report.alt ? 8 : 0) + (report.control ? 16 : 0);
  if (report.kind == MouseKind::Motion) code += 32;
  code += bits;

  MouseOutcome out{true, {}};
  if (modes & vt::mode::kSgrMouse) {
    out.bytes = "\x1b[<" + std::to_string(code) + ";" + std::to_string(report.column + 1) + ";" +
                std::to_string(report.row + 1) + (report.kind == MouseKind::Release ? "m" : "M");
  } else {
    const bool utf8 = (modes & vt::mode::kUtf8Mouse) != 0;
    // A release carries 3 here in place of its button; SGR keeps the button and ends in "m".
    std::uint32_t first = report.kind == MouseKind::Release ? 3 + bits : code;
    std::string bytes = "\x1b[M";
    // Column 222 becomes 255 and just fits one byte; column 223 leaves the bytes empty, though the
    // report counts as taken.
    if (append_value(bytes, first + 32, utf8) && append_value(bytes, report.column + 1 + 32, utf8) &&
        append_value(bytes, report.row + 1 + 32, utf8))
      out.bytes = std::move(bytes);
  }
  memory.last_cell = std::pair(report.column, report.row);
  // Wheel steps are left out, so they never turn later motion into a drag.
  if (report.kind == MouseKind::Press && (report.button == MouseButton::Left || report.button == MouseButton::Middle ||
                                          report.button == MouseButton::Right))
    memory.held = report.button;
  return out;
}

}  // namespace korvane::terminal
