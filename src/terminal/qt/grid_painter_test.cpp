// How the grid paints a cell's decorations.
#include "terminal/qt/grid_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "settings/terminal_themes.h"

namespace korvane::terminal {
namespace {

QColor rgb(std::uint32_t v) {
  return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// A linked cell takes its underline in the link colour; a highlight rule's colour goes to
// its glyphs only, and to the underline of a cell that is underlined but not linked.
TEST(GridPainter, ALinksUnderlineIsInTheLinkColourUnderAHighlight) {
  GridColors colors;
  colors.theme = settings::resolve_terminal_theme("korvane-dark", true);
  GridPainter painter;
  painter.set_metrics(TerminalFontMetrics{}, 1.0);
  painter.set_colors(colors);
  constexpr std::uint32_t kHighlight = 0x22cc44;
  VisibleContent content;
  content.columns = 2;
  content.rows = 1;
  content.links = {"https://example.invalid/"};
  RenderCell linked;
  linked.text = " ";
  linked.link = 0;
  linked.highlight = kHighlight;
  RenderCell underlined;
  underlined.text = " ";
  underlined.highlight = kHighlight;
  underlined.flags = vt::flags::kUnderline;
  content.cells = {linked, underlined};
  content.row_hashes = {0};
  const TerminalFontMetrics& m = painter.metrics();
  QImage image(int(m.cell_width * 2), int(m.line_height), QImage::Format_ARGB32);
  image.fill(rgb(colors.theme.background));
  {
    QPainter p(&image);
    painter.paint_row(p, QPointF(0, 0), content, 0, std::nullopt);
  }
  const int under = int(std::min(m.line_height - 1, m.ascent + 2));
  EXPECT_EQ(image.pixelColor(int(m.cell_width / 2), under), rgb(colors.theme.ansi[4]));
  EXPECT_EQ(image.pixelColor(int(m.cell_width * 1.5), under), rgb(kHighlight));
}

}  // namespace
}  // namespace korvane::terminal
