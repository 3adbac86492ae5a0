#pragma once

// Mouse reports for a program that asked for them, in the normal, UTF-8 and SGR
// encodings, and the memory that keeps repeated motion in one cell from being sent twice.

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::terminal {

enum class MouseButton : std::uint8_t { Left = 0, Middle = 1, Right = 2, WheelUp = 3, WheelDown = 4, None = 5 };
enum class MouseKind : std::uint8_t { Press = 0, Release = 1, Motion = 2 };

struct MouseReport {
  MouseButton button = MouseButton::None;
  MouseKind kind = MouseKind::Press;
  std::uint32_t column = 0;  // cells from 0
  std::uint32_t row = 0;
  bool shift = false;
  bool alt = false;
  bool control = false;
};

struct MouseMemory {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> last_cell;
  std::optional<MouseButton> held;  // left, middle or right, since its reported press
};

struct MouseOutcome {
  bool taken = false;
  std::string bytes;  // empty for a taken report that cannot be encoded or repeats a cell
};

// Updates `memory` for a taken report; the caller clears `held` after a release.
MouseOutcome encode_mouse_report(const MouseReport& report, std::uint32_t modes, MouseMemory& memory);

}  // namespace korvane::terminal
