#pragma once

// The terminal's side of the kit scrollbar. The content is the scrollback with the screen
// under it, oldest line at the top; the terminal scrolls by whole lines, so a pixel offset
// from the bar becomes the nearest line count above the shown screen. Made anew for every
// frame from that frame's counts; the viewport cell is the view's and follows its layout.

#include <cstdint>
#include <functional>
#include <memory>

#include "shared/scrollbar.h"

namespace korvane::terminal {

class TerminalScrollHandle final : public shared::ScrollHandle {
 public:
  // `scroll_to_line` makes its count the number of scrollback lines above the screen.
  TerminalScrollHandle(std::function<void(int)> scroll_to_line, std::shared_ptr<const QRectF> viewport,
                       std::uint64_t history_lines, std::uint64_t display_offset, double line_height);

  QRectF viewport_bounds() const override;
  QPointF offset() const override;
  void set_offset(QPointF offset) override;
  QSizeF content_size() const override;

 private:
  std::function<void(int)> scroll_to_line_;
  std::shared_ptr<const QRectF> viewport_;
  std::uint64_t history_lines_;
  std::uint64_t display_offset_;
  double line_height_;
};

}  // namespace korvane::terminal
