/*
 * Sorts what the VT state reports into three paths: events posted to the UI, replies queued for
 * the program, and plain wakeups. The listener's muted and holding flags decide what is dropped or
 * postponed. Colour queries are queued unresolved, and default_color supplies the theme's answer
 * for an index.
 */
#include "terminal/shared_terminal.h"

#include <algorithm>
#include <type_traits>

namespace korvane::terminal {

void GridListener::send_event(vt::Event e) {
  std::visit(
      [&](auto& ev) {
        using E = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<E, vt::event::Title>) {
          poster_.post(ui_event::Title{std::move(ev.text)});
        } else if constexpr (std::is_same_v<E, vt::event::ResetTitle>) {
          poster_.post(ui_event::ResetTitle{});
        } else if constexpr (std::is_same_v<E, vt::event::ClipboardStore>) {
          if (!muted_ && ev.kind == vt::ClipboardKind::Clipboard)
            poster_.post(ui_event::ClipboardStore{std::move(ev.text)});
        } else if constexpr (std::is_same_v<E, vt::event::ClipboardLoad>) {
          // A program never reads the clipboard: no answer at all.
        } else if constexpr (std::is_same_v<E, vt::event::ColorRequest>) {
          // Queues the index and formatter instead of text, because the colour is looked up at the
          // flush.
          if (!muted_) poster_.shared().queue_reply({{}, ev.index, std::move(ev.format)});
        } else if constexpr (std::is_same_v<E, vt::event::PtyWrite>) {
          if (!muted_) poster_.shared().queue_reply({std::move(ev.text), std::nullopt, {}});
        } else if constexpr (std::is_same_v<E, vt::event::TextAreaSizeRequest>) {
          if (muted_) return;
          TerminalSize size = poster_.shared().size.get();
          vt::WindowSize w{clamp_dimension(size.rows), clamp_dimension(size.columns), size.cell_width,
                           size.cell_height};
          poster_.shared().queue_reply({ev.format(w), std::nullopt, {}});
        } else if constexpr (std::is_same_v<E, vt::event::Bell>) {
          // A bell wakes the UI even during a hold, unlike the screen changes handled below.
          poster_.post(ui_event::Bell{});
          poster_.wakeup();
        } else if (holding_) {
          held_ = true;
        } else {
          poster_.wakeup();
        }
      },
      e);
}

// Index 15 reads ansi[15], while 16 is the first taken from the xterm table. From 256 on, anything
// but background and cursor gets the foreground.
vt::Rgb default_color(const Palette& palette, std::uint16_t index) {
  if (index < 16) return palette.ansi[index];
  if (index < 256) return vt::xterm_cube_color(std::uint8_t(index));
  if (index == vt::named::kBackground) return palette.background;
  if (index == vt::named::kCursor) return palette.cursor;
  return palette.foreground;
}

}  // namespace korvane::terminal
