/*
 * Lays sample text out as terminal cells and paints it with the terminal's own row painter. The
 * cells are built once, in the constructor; apply() then reloads the font, colours and label, at
 * the start and whenever an observed setting changes. The widget's size follows from the cell grid
 * and the painter's current metrics, so a new font also changes the layout.
 */
#include "terminal/qt/font_preview.h"

#include <QPainter>
#include <algorithm>
#include <charconv>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/qt_theme.h"
#include "terminal/qt/terminal_look.h"
#include "ui/element_id.h"
#include "vt/width.h"

namespace korvane::terminal {
namespace {

// Gives the fewest digits that read back as the same float: 1.54 stays 1.54, where std::to_string
// would give 1.540000.
std::string shortest(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

// The rows as terminal cells: a wide character takes its cell and the spacer after it.
VisibleContent preview_cells(const std::vector<std::string>& rows) {
  VisibleContent c;
  std::vector<std::vector<RenderCell>> lines;
  // Starting at one keeps the grid at least one column wide, even with no rows or only empty ones.
  std::uint32_t columns = 1;
  for (const std::string& row : rows) {
    std::vector<RenderCell> line;
    for (std::size_t i = 0; i < row.size();) {
      const std::size_t at = i;
      // The call moves i past the character it read, so the bytes from at to i are the cell's
      // text.
      const char32_t ch = base::next_char_lossy(row, i);
      RenderCell cell;
      cell.fg = vt::Color::default_fg();
      cell.bg = vt::Color::default_bg();
      cell.text = row.substr(at, i - at);
      const bool wide = vt::char_width(ch) == 2;
      if (wide) cell.flags |= vt::flags::kWideChar;
      line.push_back(cell);
      if (wide) {
        RenderCell spacer;
        spacer.fg = cell.fg;
        spacer.bg = cell.bg;
        spacer.flags = vt::flags::kWideCharSpacer;
        line.push_back(spacer);
      }
    }
    columns = std::max<std::uint32_t>(columns, std::uint32_t(line.size()));
    lines.push_back(std::move(line));
  }
  c.columns = columns;
  c.rows = std::uint32_t(lines.size());
  // The grid is one flat array, row after row, as wide as the longest row; shorter rows are filled
  // up with blank cells in the default colours.
  c.cells.resize(std::size_t(c.columns) * c.rows);
  for (std::uint32_t r = 0; r < c.rows; ++r)
    for (std::uint32_t col = 0; col < c.columns; ++col) {
      RenderCell& cell = c.cells[r * c.columns + col];
      if (col < lines[r].size()) {
        cell = lines[r][col];
      } else {
        cell.fg = vt::Color::default_fg();
        cell.bg = vt::Color::default_bg();
      }
    }
  return c;
}

}  // namespace

const std::vector<std::string>& font_preview_rows() {
  static const std::vector<std::string> rows = {
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
      "abcdefghijklmnopqrstuvwxyz",
      "0123456789  0O 1lI| ,.;:'\"`",
      "~!@#$%^&*()-_=+[]{}<>/\\?",
      "中文预览：你好，世界！",
      "┌──┬──┐ ░▒▓█ ←↑→↓ ✓",
      "root@web-01:~$ tail -f /var/log/syslog",
  };
  return rows;
}

QString font_preview_label(const settings::ActiveTerminalFont& font, const std::string& family_used) {
  return i18n::localize(
      "terminal.font.preview",
      {{"family", family_used}, {"size", shortest(font.size)}, {"line_height", shortest(font.line_height)}});
}

// content_ is built from the member rows_, not from the moved-from parameter, so rows_ has to stay
// declared before content_.
TerminalFontPreview::TerminalFontPreview(std::string_view element_id, std::vector<std::string> rows,
                                         settings::AppContext* context, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), context_(context), content_(preview_cells(rows_)) {
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (context_) {
    // The destructor picks the subscriptions by position: font, theme, language. A change to this
    // order must be made there too.
    subscriptions_.push_back(context_->active_terminal_font.observe([this](const auto&) { apply(); }));
    subscriptions_.push_back(context_->active_terminal_theme.observe([this](const auto&) { apply(); }));
    subscriptions_.push_back(context_->active_language.observe([this](const auto&) { apply(); }));
  }
  apply();
}

TerminalFontPreview::~TerminalFontPreview() {
  if (!context_) return;
  context_->active_terminal_font.unobserve(subscriptions_[0]);
  context_->active_terminal_theme.unobserve(subscriptions_[1]);
  context_->active_language.unobserve(subscriptions_[2]);
}

// The metrics must be set before the label is made, since the label takes its family from them.
// updateGeometry() is needed because sizeHint() depends on the cell size.
void TerminalFontPreview::apply() {
  const TerminalLook look = terminal_look(context_);
  const double scale = devicePixelRatioF();
  painter_.set_metrics(measure_terminal_font(look.font, look.mono, scale), scale);
  painter_.set_colors(look.colors);
  label_ = font_preview_label(look.font, painter_.metrics().font.family().toStdString());
  setAccessibleName(label_);
  setToolTip(label_);
  updateGeometry();
  update();
}

QSize TerminalFontPreview::sizeHint() const {
  const auto& m = painter_.metrics();
  // Rounded up so that a fractional cell size doesn't cut off the last column or row.
  return QSize(int(std::ceil(content_.columns * m.cell_width)), int(std::ceil(content_.rows * m.line_height)));
}

void TerminalFontPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  const auto& theme = painter_.colors().theme;
  p.fillRect(rect(), QColor((theme.background >> 16) & 0xff, (theme.background >> 8) & 0xff, theme.background & 0xff));
  const double lh = painter_.metrics().line_height;
  for (std::uint32_t r = 0; r < content_.rows; ++r)
    p.drawImage(QPointF(0, r * lh), painter_.cached_row(content_, r, std::nullopt));
}

}  // namespace korvane::terminal
