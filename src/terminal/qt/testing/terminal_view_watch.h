#pragma once

// What a terminal view lays out and holds beside what it paints: its cell metrics, the visible
// content, its scrollbar, the menu open on it, the text being composed, whether the cursor blinks,
// whether a ZMODEM upload waits for its files and its background picture. A test checks these
// through the view's own input and paint paths.

#include <optional>

#include "terminal/qt/terminal_view.h"

namespace korvane::terminal {

struct TerminalViewWatch {
  static const TerminalFontMetrics& metrics(const TerminalView& view) { return view.painter_.metrics(); }
  // The size the view's room holds now, which a paint hands to the engine.
  static std::optional<TerminalSize> fitting_size(const TerminalView& view) { return view.fitting_size(); }
  // Whether the cursor's blink wakes the UI: only in the shown view that has the keyboard.
  static bool cursor_blinks(const TerminalView& view) { return view.blink_timer_.isActive(); }
  static bool zmodem_upload_waits(const TerminalView& view) { return view.zmodem_upload_waits_; }
  static shared::Scrollbar* scrollbar(const TerminalView& view) { return view.scrollbar_; }
  static shared::Menu* open_menu(const TerminalView& view) { return view.menu_; }
  static const QString& composition(const TerminalView& view) { return view.composition_; }
  // The snapshot painted last (taken at the last redraw).
  static const VisibleContent& content(const TerminalView& view) { return view.content_; }
  static const BackgroundPicture& background_picture(const TerminalView& view) { return view.background_; }
};

namespace testing {

inline const TerminalFontMetrics& metrics(const TerminalView& view) {
  return TerminalViewWatch::metrics(view);
}

inline std::optional<TerminalSize> fitting_size(const TerminalView& view) {
  return TerminalViewWatch::fitting_size(view);
}

inline bool cursor_blinks(const TerminalView& view) {
  return TerminalViewWatch::cursor_blinks(view);
}

inline bool zmodem_upload_waits(const TerminalView& view) {
  return TerminalViewWatch::zmodem_upload_waits(view);
}

inline shared::Scrollbar* scrollbar(const TerminalView& view) {
  return TerminalViewWatch::scrollbar(view);
}

inline shared::Menu* open_menu(const TerminalView& view) {
  return TerminalViewWatch::open_menu(view);
}

inline const QString& composition(const TerminalView& view) {
  return TerminalViewWatch::composition(view);
}

inline const VisibleContent& content(const TerminalView& view) {
  return TerminalViewWatch::content(view);
}

inline const BackgroundPicture& background_picture(const TerminalView& view) {
  return TerminalViewWatch::background_picture(view);
}

}  // namespace testing
}  // namespace korvane::terminal
