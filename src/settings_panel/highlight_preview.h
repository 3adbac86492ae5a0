#pragma once

// The Highlighting page's preview: five lines of shell output in the terminal font and
// theme, coloured by the rule set that terminals use now. It compiles nothing itself and
// repaints when the rules, theme or font in force change.

#include <QWidget>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/highlight.h"

namespace korvane::settings {
struct AppContext;
}

namespace korvane::settings_panel {

extern const std::array<std::string_view, 5> HIGHLIGHT_PREVIEW_LINES;

// The line height on the device's pixel grid: rounded to whole device pixels with halves
// down, and never under one pixel.
double snapped_line_height(double font_px, double factor, double scale);

class HighlightPreview : public QWidget {
 public:
  // `context` may be null (no rules, the default theme); it must outlive the preview.
  HighlightPreview(const settings::AppContext* context, QWidget* parent = nullptr);
  ~HighlightPreview() override;

  // The coloured runs of each line as drawn now.
  std::vector<std::vector<terminal::HighlightSpan>> runs() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont terminal_font() const;
  double line_height() const;

  settings::AppContext* context_;
  std::vector<std::uint64_t> watches_;
};

}  // namespace korvane::settings_panel
