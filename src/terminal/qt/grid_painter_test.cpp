// How the grid paints a cell's decorations, and a row's picture redrawn where cells changed.
#include "terminal/qt/grid_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"

#include "settings/terminal_themes.h"
#include "terminal/visible_rows.h"
#include "vt/testing/test_terminal.h"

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

// The colours of a row of underlined spaces as the program wrote them, beside the theme's
// background: the underline's alone.
std::set<QRgb> drawn_colours(std::string_view bytes, const GridColors& colors) {
  vt::testing::Vt v(3, 1);
  v.feed(bytes);
  static const LinkSearch links;
  const VisibleContent content = snapshot_visible_rows(v.term, nullptr, links, nullptr);
  GridPainter painter;
  painter.set_metrics(TerminalFontMetrics{}, 1.0);
  painter.set_colors(colors);
  const QImage image = painter.cached_row(content, 0, std::nullopt).convertToFormat(QImage::Format_RGB32);
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  seen.erase(rgb(colors.theme.background).rgb());
  return seen;
}

// The colour a program gives the underline (SGR 58, indexed or direct, through its own
// palette too) is the one drawn, whatever the text's colour and in every kind of underline,
// till SGR 59 gives the underline the text colour again.
TEST(GridPainter, AnUnderlineIsDrawnInTheColourTheProgramGaveIt) {
  for (const bool dark : {true, false}) {
    GridColors colors;
    colors.theme = settings::resolve_terminal_theme(dark ? "korvane-dark" : "korvane-light", dark);
    const QColor fg = rgb(colors.theme.foreground);
    const QColor green = rgb(colors.theme.ansi[2]);
    struct Case {
      const char* sgr;
      QColor line;
    };
    const Case cases[] = {
        {"\x1b[4;58;5;196m", QColor(0xff, 0, 0)},
        {"\x1b[4;58;2;18;52;86m", QColor(18, 52, 86)},
        {"\x1b[4:3;58:2::18:52:86m", QColor(18, 52, 86)},
        {"\x1b[21;58:5:2m", green},
        {"\x1b[4;31;58;5;2m", green},
        {"\x1b]4;196;rgb:ab/cd/ef\x07\x1b[4;58;5;196m", QColor(0xab, 0xcd, 0xef)},
        {"\x1b[4;58;5;196;59m", fg},
        {"\x1b[4;32m", green},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (c.sgr + 1));
      EXPECT_EQ(drawn_colours(std::string(c.sgr) + "   ", colors), std::set<QRgb>{c.line.rgb()});
    }
  }
}

// A cell in the theme's colours.
RenderCell plain() {
  RenderCell cell;
  cell.bg = vt::Color::default_bg();
  return cell;
}

// A row of cells from text, one cell a code point; a wide one takes its spacer after it.
std::vector<RenderCell> row_of(std::u32string_view text, RenderCell style = plain()) {
  std::vector<RenderCell> cells;
  for (char32_t ch : text) {
    RenderCell cell = style;
    cell.text.clear();
    base::append_utf8(cell.text, ch);
    const bool wide = ch >= 0x2e80 && ch < 0xa000;
    if (wide) cell.flags |= vt::flags::kWideChar;
    cells.push_back(cell);
    if (wide) {
      RenderCell spacer = style;
      spacer.text = " ";
      spacer.flags |= vt::flags::kWideCharSpacer;
      cells.push_back(spacer);
    }
  }
  return cells;
}

VisibleContent one_row(std::vector<RenderCell> cells) {
  VisibleContent content;
  content.columns = std::uint32_t(cells.size());
  content.rows = 1;
  content.cells = std::move(cells);
  return content;
}

struct Look {
  double scale;
  bool background_image;
};

class RowRepaint : public ::testing::TestWithParam<Look> {
 protected:
  GridPainter make() const {
    GridColors colors;
    colors.theme = settings::resolve_terminal_theme("korvane-dark", true);
    colors.background_image = GetParam().background_image;
    TerminalFontMetrics m;
    m.font = QFont("DejaVu Sans Mono");
    m.font.setPixelSize(13);
    m.size = 13;
    m.cell_width = 7.83;  // cells on fractional pixels, as most fonts give
    m.line_height = 17;
    m.ascent = 13;
    GridPainter painter;
    painter.set_metrics(m, GetParam().scale);
    painter.set_colors(colors);
    return painter;
  }
  // The row's picture after `after` is drawn over the cached picture of `before`, told which
  // cells changed.
  QImage redrawn(const VisibleContent& before, const VisibleContent& after, ColumnSpan changed) const {
    GridPainter painter = make();
    const std::uint64_t from = painter.row_key(before, 0, std::nullopt);
    painter.cached_row(before, 0, std::nullopt);
    return painter.cached_row(after, 0, std::nullopt, {from, painter.row_key(after, 0, std::nullopt), changed});
  }
  QImage whole(const VisibleContent& after) const {
    GridPainter painter = make();
    return painter.cached_row(after, 0, std::nullopt);
  }
};

// The cells that changed, drawn again over the row's old picture, give the picture a whole new
// paint gives: glyphs, backgrounds and decorations of the cells beside them stay whole.
TEST_P(RowRepaint, ChangedCellsOverTheOldPictureShowWhatAWholePaintShows) {
  RenderCell red_bg = plain();
  red_bg.bg = vt::Color::indexed(1);
  RenderCell italic = plain();
  italic.flags = vt::flags::kItalic | vt::flags::kBold;
  RenderCell under = plain();
  under.flags = vt::flags::kUnderline;
  struct Case {
    const char* name;
    std::vector<RenderCell> before;
    std::vector<std::pair<std::uint32_t, RenderCell>> edits;
  };
  auto cell = [](char32_t ch, RenderCell style = plain()) { return row_of(std::u32string(1, ch), style).front(); };
  const std::vector<Case> cases = {
      {"a key typed after the prompt", row_of(U"$ echo      "), {{7, cell(U'a')}}},
      {"the first and last cells", row_of(U"WWWWWWWWWWWW"), {{0, cell(U'i')}, {11, cell(U'M')}}},
      {"a letter on a coloured run", row_of(U"ab   red   cd", red_bg), {{6, cell(U'X', red_bg)}}},
      {"a background's run split", row_of(U"ab   red   cd", red_bg), {{5, cell(U'e')}}},
      {"beside a wide character", row_of(U"ab中文cd   "), {{6, cell(U'X')}}},
      {"a wide character replaced", row_of(U"ab中文cd   "), {{4, cell(U'x')}, {5, cell(U'y')}}},
      {"a box line joined", row_of(U"┌──────┐  "), {{3, cell(U'┬')}}},
      {"bold italic amid its run", row_of(U"slanted text", italic), {{4, cell(U'W', italic)}}},
      {"an underline ends", row_of(U"underlined  ", under), {{5, cell(U'l')}}},
      {"a glyph the font lacks", row_of(U"ab    cd    "), {{3, cell(U'\U0001F600')}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VisibleContent before = one_row(c.before);
    std::vector<RenderCell> cells = c.before;
    ColumnSpan changed{std::uint32_t(cells.size()), 0};
    for (const auto& [column, edit] : c.edits) {
      cells[column] = edit;
      changed = {std::min(changed.first, column), std::max(changed.last, column)};
    }
    const VisibleContent after = one_row(cells);
    ASSERT_NE(GridPainter().row_key(before, 0, std::nullopt), GridPainter().row_key(after, 0, std::nullopt));
    EXPECT_TRUE(redrawn(before, after, changed) == whole(after));
  }
}

// Told of fewer cells than changed, the cache draws only those: a picture made anew each time
// would hide a change that is not drawn over the old one.
TEST_P(RowRepaint, OnlyTheCellsToldOfAreDrawnAgain) {
  const VisibleContent before = one_row(row_of(U"abcdefghijklmnop"));
  std::vector<RenderCell> cells = before.cells;
  cells[1].text = "X";
  cells[14].text = "Y";
  const VisibleContent after = one_row(cells);
  EXPECT_FALSE(redrawn(before, after, {1, 1}) == whole(after));
  EXPECT_TRUE(redrawn(before, after, {1, 14}) == whole(after));
}

INSTANTIATE_TEST_SUITE_P(Looks, RowRepaint,
                         ::testing::Values(Look{1.0, false}, Look{1.5, false}, Look{1.0, true}, Look{1.25, true}));

}  // namespace
}  // namespace korvane::terminal
