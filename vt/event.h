#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "vt/color.h"

namespace korvane::vt {

// The size of the text area, as a reply to a size query needs it.
struct WindowSize {
  uint16_t rows = 0;
  uint16_t columns = 0;
  uint16_t cell_width = 0;
  uint16_t cell_height = 0;
};

enum class ClipboardKind : uint8_t { Clipboard, Selection };

namespace event {
struct Title {
  std::string text;
};
struct ResetTitle {};
struct ClipboardStore {
  ClipboardKind kind;
  std::string text;
};
// The program asks to read the clipboard; `format` turns the text into the reply.
struct ClipboardLoad {
  ClipboardKind kind;
  std::function<std::string(std::string_view)> format;
};
// The program asks for colour `index` (0-268); `format` turns the colour into the reply.
struct ColorRequest {
  uint16_t index;
  std::function<std::string(Rgb)> format;
};
// Bytes to write back to the program (answers to device queries).
struct PtyWrite {
  std::string text;
};
// The program asks for the text area's size; `format` turns it into the reply.
struct TextAreaSizeRequest {
  std::function<std::string(WindowSize)> format;
};
struct Bell {};
// Something shown changed.
struct Wakeup {};
struct CursorBlinkingChange {};
}  // namespace event

using Event =
    std::variant<event::Title, event::ResetTitle, event::ClipboardStore, event::ClipboardLoad, event::ColorRequest,
                 event::PtyWrite, event::TextAreaSizeRequest, event::Bell, event::Wakeup, event::CursorBlinkingChange>;

// Told what the output asks for beyond drawing. Called on the thread that feeds or changes the
// terminal, while it holds the terminal.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void send_event(Event e) = 0;
};

}  // namespace korvane::vt
