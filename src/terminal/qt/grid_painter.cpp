/*
 * Draws terminal rows into cached pictures, and the cursor and the text being composed on top of
 * them. cached_row() compares a row's key with that of its stored picture, then returns the
 * picture as it is, patches the changed cells or paints the row anew. Painting first resolves the
 * cells into colours and glyphs, then lays down backgrounds, text, box shapes and lines. The font
 * and colours come from set_metrics() and set_colors(), and both drop the stored pictures.
 * Positions are in logical pixels, while picture sizes and box primitives are in device pixels.
 */
#include "terminal/qt/grid_painter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "terminal/box_drawing.h"
#include "vt/cell.h"

namespace korvane::terminal {
namespace {

QColor from_rgb(std::uint32_t v, double alpha = 1) {
  QColor c(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff));
  c.setAlphaF(float(alpha));
  return c;
}
QColor from_rgb(vt::Rgb v) {
  return QColor(v.r, v.g, v.b);
}

// Scales the alpha the colour already has, so fading adds up: a dim foreground at 0.66 in a dim
// cell ends near 0.44.
QColor with_alpha(QColor c, double factor) {
  c.setAlphaF(float(std::clamp(c.alphaF() * factor, 0.0, 1.0)));
  return c;
}

// One code point and nothing after it, else none.
std::optional<char32_t> single_char(const std::string& text) {
  std::size_t pos = 0;
  auto ch = base::decode_utf8(text, pos);
  if (!ch || pos != text.size()) return std::nullopt;
  return ch;
}

}  // namespace

// How one cell shows, resolved from its colours, flags and marks.
struct GridPainter::CellPaint {
  QColor background;
  QColor text;
  // The highlight, link or text colour, whichever comes first; strikeouts use it, and so does the
  // glyph unless a selection or the current find mark overrides it.
  QColor decoration;
  QColor underline;            // of an underlined cell without a link
  std::optional<QColor> link;  // a link's underline, in the link colour whatever the glyphs take
  bool bold = false;
  bool italic = false;
  std::string glyph;  // empty: a space
  // When set, glyph stays empty and paint_boxes() draws the cell instead of paint_glyphs().
  std::optional<std::vector<BoxPrimitive>> box;
};

// A direct RGB colour is taken as it is. For an index, the program's override comes first, then
// the theme for 0 to 15, the xterm palette for 16 to 255, and the named colours above that. An
// override of a dim colour is used at full strength, while the theme's dim colours are faded to
// 0.66.
QColor resolve_cell_color(vt::Color color, const settings::TerminalTheme& theme,
                          const std::array<std::optional<vt::Rgb>, vt::named::kCount>& overrides) {
  if (color.kind() == vt::Color::Kind::Rgb) return from_rgb(color.as_rgb());
  const std::uint16_t n = color.index();
  if (n < overrides.size() && overrides[n]) return from_rgb(*overrides[n]);
  if (n < 256) {
    if (n < 16) return from_rgb(theme.ansi[n]);
    return from_rgb(vt::xterm_cube_color(std::uint8_t(n)));
  }
  switch (n) {
    case vt::named::kBackground: return from_rgb(theme.background);
    case vt::named::kCursor: return from_rgb(theme.cursor);
    case vt::named::kDimForeground: return from_rgb(theme.foreground, 0.66);
    default: break;
  }
  if (n >= vt::named::kDimBlack && n < vt::named::kDimBlack + 8)
    return from_rgb(theme.ansi[n - vt::named::kDimBlack], 0.66);
  // Any index not matched above, the default foreground among them, shows in the theme's
  // foreground.
  return from_rgb(theme.foreground);
}

void GridPainter::set_metrics(const TerminalFontMetrics& metrics, double scale) {
  metrics_ = metrics;
  scale_ = scale;
  // The styles hold raw fonts and glyph numbers made from the old font, which mean nothing in the
  // new one.
  for (auto& s : styles_) s.reset();
  drop_cache();
}

void GridPainter::set_colors(const GridColors& colors) {
  colors_ = colors;
  drop_cache();
}

void GridPainter::drop_cache() {
  // The generation is part of row_key() and context_key(), so a key a caller kept from before
  // can't match a picture painted later.
  ++generation_;
  rows_.clear();
}

GridPainter::Style& GridPainter::style(bool bold, bool italic) {
  // Four slots: 0 plain, 1 bold, 2 italic, 3 both. A slot is built on first use and stays until
  // set_metrics() clears it.
  auto& slot = styles_[(bold ? 1 : 0) + (italic ? 2 : 0)];
  if (!slot) {
    Style s;
    s.font = metrics_.font;
    s.font.setWeight(bold ? QFont::Bold : QFont::Normal);
    s.font.setItalic(italic);
    s.raw = QRawFont::fromFont(s.font);
    slot = std::move(s);
  }
  return *slot;
}

// Zero means that the font has no single glyph for the character, and the caller then draws it as
// text. Misses are stored too, so the font is asked once per character and style.
quint32 GridPainter::glyph_of(Style& s, char32_t ch) {
  auto it = s.glyphs.find(ch);
  if (it != s.glyphs.end()) return it->second;
  quint32 glyph = 0;
  if (s.raw.isValid() && s.raw.supportsCharacter(uint(ch))) {
    char32_t text[1] = {ch};
    QString str = QString::fromUcs4(text, 1);
    auto indexes = s.raw.glyphIndexesForString(str);
    if (indexes.size() == 1) glyph = indexes[0];
  }
  s.glyphs.emplace(ch, glyph);
  return glyph;
}

// Identifies what the row's picture shows. A hovered link adds only the columns it covers in this
// row, so moving the pointer over a link leaves the keys of rows without that link alone. A link
// over columns 3 to 5 mixes in 4, 5 and 6.
std::uint64_t GridPainter::row_key(const VisibleContent& content, std::uint32_t row,
                                   std::optional<std::uint32_t> hovered_link) const {
  std::uint64_t h = kHashBasis;
  mix_hash(h, generation_);
  mix_hash(h, content.columns);
  mix_hash(h, row < content.row_hashes.size() ? content.row_hashes[row] : row_content_hash(content, row));
  if (hovered_link)
    for (std::uint32_t c = 0; c < content.columns; ++c)
      if (content.at(row, c).link == hovered_link) mix_hash(h, c + 1);
  // The program's colour overrides change every cell that uses them.
  mix_hash(h, content.colors_hash);
  return h;
}

std::uint64_t GridPainter::context_key(const VisibleContent& content, std::optional<std::uint32_t> hovered_link) const {
  std::uint64_t h = kHashBasis;
  mix_hash(h, generation_);
  mix_hash(h, content.columns);
  mix_hash(h, content.colors_hash);
  // Shifted by one so that link 0 differs from no hovered link.
  mix_hash(h, hovered_link ? std::uint64_t(*hovered_link) + 1 : 0);
  return h;
}

void GridPainter::paint_row(QPainter& p, QPointF origin, const VisibleContent& content, std::uint32_t row,
                            std::optional<std::uint32_t> hovered_link) {
  paint_cells(p, origin, content, row, hovered_link, 0, content.columns);
}

// Cells [lo, end) of the row; each lands where a whole row's paint puts it.
void GridPainter::paint_cells(QPainter& p, QPointF origin, const VisibleContent& content, std::uint32_t row,
                              std::optional<std::uint32_t> hovered_link, std::uint32_t lo, std::uint32_t end) {
  // The order of the passes matters: a glyph may reach into the next cell, and that cell's
  // background would cover it if cells were finished one at a time.
  const std::vector<CellPaint> cells = resolve_cells(content, row, hovered_link, lo, end);
  paint_backgrounds(p, origin, cells, lo);
  paint_glyphs(p, origin, cells, lo);
  paint_boxes(p, origin, cells, lo);
  paint_lines(p, origin, content, row, cells, lo);
}

// Works out how the cells [lo, end) look, without drawing. For the background a selection beats
// the current find mark, which beats other marks, which beat the cell's own colour. The result is
// indexed from lo, not from column 0.
std::vector<GridPainter::CellPaint> GridPainter::resolve_cells(const VisibleContent& content, std::uint32_t row,
                                                               std::optional<std::uint32_t> hovered_link,
                                                               std::uint32_t lo, std::uint32_t end) const {
  const auto& theme = colors_.theme;
  // Box shapes are asked for in whole device pixels so that their strokes land on the pixel grid.
  // The stroke is a twelfth of the font size, at least one pixel: size 13 at scale 2 gives 26 /
  // 12, rounded to 2.
  const double W = std::round(metrics_.cell_width * scale_), H = std::round(metrics_.line_height * scale_);
  const double T = std::max(1.0, std::round(metrics_.size * scale_ / 12));
  const QColor selection = from_rgb(theme.selection);
  const QColor theme_fg = from_rgb(theme.foreground);
  std::vector<CellPaint> cells(end - lo);
  for (std::uint32_t c = lo; c < end; ++c) {
    const RenderCell& cell = content.at(row, c);
    CellPaint& out = cells[c - lo];
    QColor F = resolve_cell_color(cell.fg, theme, content.colors);
    QColor G = resolve_cell_color(cell.bg, theme, content.colors);
    // Swapped before dimming, so the fade falls on the colour that ends up as the text and not on
    // the background.
    if (cell.flags & vt::flags::kInverse) std::swap(F, G);
    const bool dim = (cell.flags & vt::flags::kDim) != 0;
    if (dim) F = with_alpha(F, 0.66);
    out.bold = (cell.flags & vt::flags::kBold) != 0;
    out.italic = (cell.flags & vt::flags::kItalic) != 0;
    // Palette colour 12 marks the hovered link and 4 the others. The link keeps this colour for
    // its underline even where a highlight recolours the text below.
    if (cell.link) out.link = from_rgb(theme.ansi[hovered_link == cell.link ? 12 : 4]);
    if (cell.highlight)
      out.decoration = from_rgb(*cell.highlight, dim ? 0.66 : 1);
    else if (out.link)
      out.decoration = *out.link;
    else
      out.decoration = F;
    // The colour the program gave the underline (SGR 58) is as much its own as a link's: it
    // holds under a highlight rule, which recolours what takes the text colour.
    if (cell.underline != vt::kNoUnderlineColor) {
      const QColor U = resolve_cell_color(cell.underline, theme, content.colors);
      out.underline = dim ? with_alpha(U, 0.66) : U;
    } else {
      out.underline = out.decoration;
    }
    if (cell.selected)
      out.background = selection;
    else if (cell.find_mark == 2)
      out.background = colors_.warning;
    else if (cell.find_mark == 1)
      out.background = with_alpha(colors_.warning, 0.35);
    else
      out.background = G;
    if (cell.selected)
      out.text = theme_fg;
    else if (cell.find_mark == 2)
      out.text = colors_.warning_foreground;
    else
      out.text = out.decoration;
    // These cells already have their background and line colours; only the glyph stays empty. A
    // spacer needs its background for the second half of a wide character to be filled.
    if (cell.flags & (vt::flags::kHidden | vt::flags::kSpacers)) continue;
    if (auto ch = single_char(cell.text)) {
      if (*ch == U' ') continue;
      // Characters with primitives are drawn as shapes sized to the cell, so they meet across
      // cells whatever the font's own glyphs look like.
      if (auto prims = box_glyph_primitives(*ch, float(W), float(H), float(T))) {
        out.box = std::move(prims);
        continue;
      }
    }
    out.glyph = cell.text;
  }

  return cells;
}

// Neighbours of one colour share a rectangle; the theme's is there already.
void GridPainter::paint_backgrounds(QPainter& p, QPointF origin, const std::vector<CellPaint>& cells,
                                    std::uint32_t lo) const {
  const double cw = metrics_.cell_width, lh = metrics_.line_height;
  const QColor theme_bg = from_rgb(colors_.theme.background);
  const auto end = lo + std::uint32_t(cells.size());
  std::uint32_t start = lo;
  // Runs one step past the last cell so that the final run is painted too. For colours A A B,
  // columns 0 and 1 are filled at c = 2 and column 2 at c = 3.
  for (std::uint32_t c = lo + 1; c <= end; ++c) {
    if (c < end && cells[c - lo].background == cells[start - lo].background) continue;
    const QColor& bg = cells[start - lo].background;
    // Skipping the theme's colour also lets a background image show, since cached_row() clears to
    // transparent then.
    if (bg != theme_bg) p.fillRect(QRectF(origin.x() + start * cw, origin.y(), (c - start) * cw, lh), bg);
    start = c;
  }
}

// Runs of one style and colour that the primary font covers go out as one glyph run; the
// rest are drawn one by one so that Qt's font fallback finds CJK and emoji.
void GridPainter::paint_glyphs(QPainter& p, QPointF origin, const std::vector<CellPaint>& cells, std::uint32_t lo) {
  const double cw = metrics_.cell_width;
  const auto end = lo + std::uint32_t(cells.size());
  const double baseline = origin.y() + metrics_.ascent;
  std::uint32_t c = lo;
  while (c < end) {
    const CellPaint& cell = cells[c - lo];
    if (cell.glyph.empty()) {
      ++c;
      continue;
    }
    Style& s = style(cell.bold, cell.italic);
    auto ch = single_char(cell.glyph);
    // Text of several code points, such as a letter with a combining mark, gets 0 here and goes
    // through drawText(), which shapes it as a whole.
    quint32 glyph = ch ? glyph_of(s, *ch) : 0;
    if (glyph == 0) {
      p.setFont(s.font);
      p.setPen(cell.text);
      p.drawText(QPointF(origin.x() + c * cw, baseline),
                 QString::fromUtf8(cell.glyph.data(), qsizetype(cell.glyph.size())));
      ++c;
      continue;
    }
    QList<quint32> glyphs;
    QList<QPointF> positions;
    const std::uint32_t run_start = c;
    // The first cell passes the tests below, so the run has at least one glyph and c moves on.
    while (c < end) {
      const CellPaint& next = cells[c - lo];
      if (next.glyph.empty()) {
        // A box ends the run, and so does a blank in another text colour; the outer loop then goes
        // on from that cell.
        if (next.box || next.text != cell.text) break;
        ++c;  // spaces and spacers keep the run going
        continue;
      }
      if (next.bold != cell.bold || next.italic != cell.italic || next.text != cell.text) break;
      auto nch = single_char(next.glyph);
      quint32 g = nch ? glyph_of(s, *nch) : 0;
      if (g == 0) break;
      glyphs.push_back(g);
      // Glyphs are placed by column and not by the font's advance, so the text can't drift off the
      // grid. For "ab c" the offsets are 0, 1 and 3 cell widths.
      positions.push_back(QPointF((c - run_start) * cw, 0));
      ++c;
    }
    QGlyphRun run;
    run.setRawFont(s.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.setPen(cell.text);
    p.drawGlyphRun(QPointF(origin.x() + run_start * cw, baseline), run);
  }
}

void GridPainter::paint_boxes(QPainter& p, QPointF origin, const std::vector<CellPaint>& cells,
                              std::uint32_t lo) const {
  const double cw = metrics_.cell_width, lh = metrics_.line_height;
  const auto end = lo + std::uint32_t(cells.size());
  for (std::uint32_t i = lo; i < end; ++i) {
    const CellPaint& cell = cells[i - lo];
    if (!cell.box) continue;
    const QRectF clip(origin.x() + i * cw, origin.y(), cw, lh);
    p.save();
    // Keeps a shape inside its own cell, and within any clip already set, as when only part of a
    // row is redrawn.
    p.setClipRect(clip, Qt::IntersectClip);
    for (const BoxPrimitive& prim : *cell.box) {
      // Primitives come in device pixels from the cell's top left corner, while the painter works
      // in logical ones.
      QRectF r(clip.x() + prim.x / scale_, clip.y() + prim.y / scale_, prim.width / scale_, prim.height / scale_);
      if (prim.kind == BoxPrimitive::Kind::Rect) {
        p.fillRect(r, with_alpha(cell.text, std::clamp(double(prim.alpha), 0.0, 1.0)));
        continue;
      }
      const double t = prim.thickness / scale_;
      QPen pen(cell.text, t);
      pen.setCapStyle(Qt::FlatCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.setRenderHint(QPainter::Antialiasing, true);
      // A pen draws half its width on either side of the path, so the path moves in by half the
      // thickness to keep the stroke within the box.
      QRectF box = r.adjusted(t / 2, t / 2, -t / 2, -t / 2);
      int start_angle = 90;
      switch (prim.corner) {
        case ArcCorner::TopLeft: start_angle = 90; break;
        case ArcCorner::TopRight: start_angle = 0; break;
        case ArcCorner::BottomRight: start_angle = 270; break;
        case ArcCorner::BottomLeft: start_angle = 180; break;
      }
      // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. A top
      // left corner runs from 90 to 180 degrees, a quarter turn like the others.
      p.drawArc(box, start_angle * 16, 90 * 16);
      p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.restore();
  }
}

// Underlines and strikeouts, over the glyphs and boxes.
void GridPainter::paint_lines(QPainter& p, QPointF origin, const VisibleContent& content, std::uint32_t row,
                              const std::vector<CellPaint>& cells, std::uint32_t lo) const {
  const double cw = metrics_.cell_width, lh = metrics_.line_height;
  const auto end = lo + std::uint32_t(cells.size());
  const double px = 1.0 / scale_;
  for (std::uint32_t i = lo; i < end; ++i) {
    const RenderCell& rc = content.at(row, i);
    const CellPaint& cell = cells[i - lo];
    const double x = origin.x() + i * cw;
    // Two device pixels below the baseline, but never below the row's last pixel line. With height
    // 20, ascent 14 and scale 1 this is 16.
    const double under_y = origin.y() + std::min(lh - px, metrics_.ascent + 2 * px);
    if (cell.link) {
      // A link's underline replaces the cell's own; a strikeout is still drawn below.
      p.fillRect(QRectF(x, under_y, cw, px), *cell.link);
    } else if (rc.flags & vt::flags::kAnyUnderline) {
      if (rc.flags & vt::flags::kUndercurl) {
        QPainterPath wave;
        wave.moveTo(x, under_y);
        // One dip and one rise per cell, starting and ending at the same height, so the waves of
        // neighbouring cells join up.
        wave.quadTo(x + cw / 4, under_y - 2 * px, x + cw / 2, under_y);
        wave.quadTo(x + 3 * cw / 4, under_y + 2 * px, x + cw, under_y);
        p.setPen(QPen(cell.underline, px));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
      } else {
        p.fillRect(QRectF(x, under_y, cw, px), cell.underline);
      }
    }
    if (rc.flags & vt::flags::kStrikeout)
      p.fillRect(QRectF(x, origin.y() + std::round(lh / 2), cw, px), cell.decoration);
  }
}

// row must be below content.rows. The reference points into the cache: a later call can repaint
// that picture, and a changed row count or drop_cache() destroys it.
const QImage& GridPainter::cached_row(const VisibleContent& content, std::uint32_t row,
                                      std::optional<std::uint32_t> hovered_link, const RowChange& change) {
  if (rows_.size() != content.rows) rows_.assign(content.rows, {});
  CachedRow& cached = rows_[row];
  const std::uint64_t key = row_key(content, row, hovered_link);
  const QSize size(int(std::ceil(content.columns * metrics_.cell_width * scale_)),
                   int(std::ceil(metrics_.line_height * scale_)));
  if (cached.key == key && cached.image.size() == size) return cached.image;
  // With a background image the picture must be see-through where no cell colour is painted.
  const QColor clear = colors_.background_image ? QColor(Qt::transparent) : from_rgb(colors_.theme.background);
  // Patching needs a picture that shows exactly the state the change starts from, a change that
  // ends at the wanted key, and the same size. Otherwise the whole row is painted.
  if (cached.key != 0 && cached.key == change.from && change.to == key && cached.image.size() == size &&
      !change.columns.empty() && change.columns.last < content.columns) {
    // The picture shows the row as it was before these cells changed: only they and the cells
    // their glyphs (or those of their neighbours) reach into are drawn again.
    const std::uint32_t first = change.columns.first > kOverhangCells ? change.columns.first - kOverhangCells : 0;
    // The area to clear is [first, end); [lo, hi) is wider, as glyphs from outside may reach into
    // it. Were kOverhangCells 2, a change in columns 10 to 11 would clear 8 to 13 and paint cells
    // 6 to 15.
    const std::uint32_t end = std::min(change.columns.last + 1 + kOverhangCells, content.columns);
    std::uint32_t lo = first > kOverhangCells ? first - kOverhangCells : 0;
    // A wide character's glyph starts in the cell before its spacer.
    if (lo > 0 && (content.at(row, lo).flags & vt::flags::kSpacers)) --lo;
    const std::uint32_t hi = std::min(end + kOverhangCells, content.columns);
    const double cw = metrics_.cell_width;
    // Rounded outward to whole device pixels so that no half-covered edge is left between old and
    // new. At the row's ends the area takes in the picture's full width, which was itself rounded
    // up.
    const int left = first == 0 ? 0 : int(std::floor(first * cw * scale_));
    const int right = end == content.columns ? size.width() : int(std::ceil(end * cw * scale_));
    const QRectF area(left / scale_, 0, (right - left) / scale_, size.height() / scale_);
    QPainter p(&cached.image);
    p.setClipRect(area);
    // Source mode replaces the pixels. Drawing a transparent colour over them in the normal mode
    // would leave the old text standing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, clear);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_cells(p, QPointF(0, 0), content, row, hovered_link, lo, hi);
    cached.key = key;
    return cached.image;
  }
  if (cached.image.size() != size) {
    cached.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Lets the painting code use logical coordinates on a picture measured in device pixels.
    cached.image.setDevicePixelRatio(scale_);
  }
  cached.image.fill(clear);
  {
    QPainter p(&cached.image);
    paint_row(p, QPointF(0, 0), content, row, hovered_link);
  }
  // Stored once the picture matches it, so the next call with the same key returns at once.
  cached.key = key;
  return cached.image;
}

void GridPainter::paint_cursor(QPainter& p, QPointF origin, const VisibleContent& content, CursorPaint state) {
  if (!content.cursor_row || !state.shown || !state.focused || content.columns == 0) return;
  const double cw = metrics_.cell_width, lh = metrics_.line_height, px = 1.0 / scale_;
  // The column is held inside the grid, so a cursor past the last cell shows on the last one. At
  // 0.75 alpha the character under a block stays readable.
  const std::uint32_t column = std::min(content.cursor_column, content.columns - 1);
  const std::uint32_t row = std::min(*content.cursor_row, content.rows ? content.rows - 1 : 0);
  const QRectF cell(origin.x() + column * cw, origin.y() + row * lh, cw, lh);
  QColor color = from_rgb(colors_.theme.cursor);
  switch (content.cursor_shape) {
    case vt::CursorShape::Block: p.fillRect(cell, with_alpha(color, 0.75)); break;
    case vt::CursorShape::Underline:
      p.fillRect(QRectF(cell.left(), cell.bottom() - 2 * px, cw, 2 * px), with_alpha(color, 0.75));
      break;
    case vt::CursorShape::Beam: p.fillRect(QRectF(cell.left(), cell.top(), 2 * px, lh), with_alpha(color, 0.75)); break;
    case vt::CursorShape::HollowBlock:
      p.setPen(QPen(color, px));
      p.setBrush(Qt::NoBrush);
      // Moved in by half the pen's width so that the outline stays inside the cell.
      p.drawRect(cell.adjusted(px / 2, px / 2, -px / 2, -px / 2));
      break;
    default: break;
  }
}

// Draws the composed text cell by cell from the cursor on, over what the rows show there. The
// selection is a start and an end in UTF-16 units; an empty or reversed one marks nothing.
void GridPainter::paint_composition(QPainter& p, QPointF origin, const VisibleContent& content, const QString& text,
                                    std::pair<int, int> selection) {
  if (text.isEmpty() || !content.cursor_row || content.columns == 0) return;
  const double cw = metrics_.cell_width, lh = metrics_.line_height;
  std::uint32_t column = std::min(content.cursor_column, content.columns - 1);
  std::uint32_t row = *content.cursor_row;
  QFontMetricsF fm(metrics_.font);
  const int sel_start = std::clamp(selection.first, 0, int(text.size()));
  const int sel_end = std::clamp(selection.second, 0, int(text.size()));
  int i = 0;
  p.setFont(metrics_.font);
  while (i < text.size()) {
    const int seg_start = i;
    char32_t ch = text[i].isHighSurrogate() && i + 1 < text.size() ? QChar::surrogateToUcs4(text[i], text[i + 1])
                                                                   : text[i].unicode();
    // A character above 0xffff takes two UTF-16 units, so i must pass both.
    i += ch > 0xffff ? 2 : 1;
    // Combining characters stay with the character before them.
    while (i < text.size() && QChar::category(text[i].unicode()) == QChar::Mark_NonSpacing) ++i;
    // The measured width decides between one cell and two, with the limit at 1.5 cells. The next
    // line holds it to the grid's width, so a grid of one column can still place it.
    std::uint32_t w = fm.horizontalAdvance(text.mid(seg_start, i - seg_start)) > cw * 1.5 ? 2 : 1;
    w = std::min(w, content.columns);
    // A wide character isn't split across rows: at column 79 of 80 it would end at 81, so it moves
    // to the start of the next row.
    if (column + w > content.columns) {
      column = 0;
      ++row;
    }
    // Text that runs past the last row isn't drawn.
    if (row >= content.rows) break;
    const QRectF r(origin.x() + column * cw, origin.y() + row * lh, w * cw, lh);
    const bool selected = sel_start < sel_end && sel_start < i && seg_start < sel_end;
    p.fillRect(r, from_rgb(selected ? colors_.theme.selection : colors_.theme.background));
    p.setPen(from_rgb(colors_.theme.foreground));
    p.drawText(QPointF(r.left(), r.top() + metrics_.ascent), text.mid(seg_start, i - seg_start));
    p.fillRect(QRectF(r.left(), r.bottom() - 1.0 / scale_, r.width(), 1.0 / scale_), from_rgb(colors_.theme.cursor));
    column += w;
    if (column >= content.columns) {
      column = 0;
      ++row;
    }
  }
}

}  // namespace korvane::terminal
