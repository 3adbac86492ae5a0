#pragma once

// Paints the rows of a terminal snapshot: resolved cell colours, merged backgrounds, glyph
// runs with every glyph on its cell, hand-drawn box characters, underlines, the cursor and
// the input method's composition. Each row is drawn into a cached image keyed by what the
// row shows, so a row that did not change costs one blit, and one that did is drawn again
// only where its cells changed when the caller says which.

#include "terminal/engine.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "settings/terminal_themes.h"
#include "terminal/qt/font.h"
#include "terminal/visible_rows.h"

class QPainter;

namespace korvane::terminal {

struct GridColors {
  settings::TerminalTheme theme;
  QColor warning{0xf5, 0x9e, 0x0b};
  QColor warning_foreground{0x1c, 0x19, 0x17};
  bool background_image = false;  // default-background cells are left clear
};

// A colour of the VT state machine under the theme and the program's colour overrides.
QColor resolve_cell_color(vt::Color color, const settings::TerminalTheme& theme,
                          const std::array<std::optional<vt::Rgb>, vt::named::kCount>& overrides);

// Of a row: the key of a picture it showed before (`from`), the key it has now (`to`) and the
// cells that changed between the two.
struct RowChange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  ColumnSpan columns{1, 0};
};

class GridPainter {
 public:
  // A glyph may reach a little into the cells beside its own: a change repaints them too.
  static constexpr std::uint32_t kOverhangCells = 2;
  void set_metrics(const TerminalFontMetrics& metrics, double scale);
  void set_colors(const GridColors& colors);
  const TerminalFontMetrics& metrics() const { return metrics_; }
  const GridColors& colors() const { return colors_; }

  // What row `row` shows, as a key for its cached image.
  std::uint64_t row_key(const VisibleContent& content, std::uint32_t row,
                        std::optional<std::uint32_t> hovered_link) const;
  // What beside its cells shapes every row's picture (font, colours, width, hovered link):
  // while it holds, a row's picture changes only where its cells do.
  std::uint64_t context_key(const VisibleContent& content, std::optional<std::uint32_t> hovered_link) const;
  // Paints the row with its top-left at `origin` (cells only; no cursor) onto a target filled
  // with the theme's background, or left clear for a background picture.
  void paint_row(QPainter& painter, QPointF origin, const VisibleContent& content, std::uint32_t row,
                 std::optional<std::uint32_t> hovered_link);
  // The row from its cache, drawn anew when its key changed: only the changed cells and those
  // beside them when the cache holds the picture `change` starts from.
  const QImage& cached_row(const VisibleContent& content, std::uint32_t row, std::optional<std::uint32_t> hovered_link,
                           const RowChange& change = {});
  void drop_cache();

  struct CursorPaint {
    bool shown = true;
    bool focused = true;
  };
  void paint_cursor(QPainter& painter, QPointF origin, const VisibleContent& content, CursorPaint state);
  // The composition text from the cursor's cell on; `selection` in UTF-16 units.
  void paint_composition(QPainter& painter, QPointF origin, const VisibleContent& content, const QString& text,
                         std::pair<int, int> selection);

 private:
  struct Style {
    QFont font;
    QRawFont raw;
    std::unordered_map<char32_t, quint32> glyphs;  // 0: the font lacks it, Qt's fallback draws it
  };
  struct CellPaint;
  void paint_cells(QPainter& painter, QPointF origin, const VisibleContent& content, std::uint32_t row,
                   std::optional<std::uint32_t> hovered_link, std::uint32_t first, std::uint32_t end);
  // The phases of paint_cells, in their order.
  std::vector<CellPaint> resolve_cells(const VisibleContent& content, std::uint32_t row,
                                       std::optional<std::uint32_t> hovered_link, std::uint32_t first,
                                       std::uint32_t end) const;
  void paint_backgrounds(QPainter& painter, QPointF origin, const std::vector<CellPaint>& cells,
                         std::uint32_t first) const;
  void paint_glyphs(QPainter& painter, QPointF origin, const std::vector<CellPaint>& cells, std::uint32_t first);
  void paint_boxes(QPainter& painter, QPointF origin, const std::vector<CellPaint>& cells, std::uint32_t first) const;
  void paint_lines(QPainter& painter, QPointF origin, const VisibleContent& content, std::uint32_t row,
                   const std::vector<CellPaint>& cells, std::uint32_t first) const;
  Style& style(bool bold, bool italic);
  quint32 glyph_of(Style& style, char32_t ch);

  TerminalFontMetrics metrics_;
  double scale_ = 1;
  GridColors colors_;
  std::uint64_t generation_ = 1;  // raised by every metrics or colour change
  std::array<std::optional<Style>, 4> styles_;
  struct CachedRow {
    std::uint64_t key = 0;
    QImage image;
  };
  std::vector<CachedRow> rows_;
};

}  // namespace korvane::terminal
