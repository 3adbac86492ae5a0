/*
 * Draws the sample lines with the font, theme and compiled rules that the context holds at that
 * moment. Runs, font and line height are worked out anew at each call, so after a change it is
 * enough to ask for a new size and a repaint, which the observers set up in the constructor do.
 * The size hint and the painting use the same font and line height, so the fixed height fits the
 * text.
 */
#include "settings_panel/highlight_preview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "settings/app_values.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::settings_panel {

const std::array<std::string_view, 5> HIGHLIGHT_PREVIEW_LINES = {
    "root@web-01:~# tail -f /var/log/orders/app.log",
    "09:12:03 INFO  orders READY on 0.0.0.0:8080",
    "09:12:41 WARN  slow query: 2.31s on table order_items",
    "09:13:07 ERROR upstream 10.20.3.15:5432 refused connection",
    "09:13:08 INFO  retrying in 5s (attempt 2/5)",
};

// A scale of zero or less counts as 1, which also avoids a division by zero at the end.
double snapped_line_height(double font_px, double factor, double scale) {
  if (scale <= 0) scale = 1;
  // ceil(x - 0.5) sends halves down where std::round would send them up: 12.5 gives 12 and 12.6
  // gives 13.
  const double device = std::ceil(font_px * factor * scale - 0.5);
  return std::max(device / scale, 1.0);
}

namespace {

// Rule and theme colours carry no alpha, so the top byte is filled in: 0xE14646 becomes
// 0xFFE14646.
QColor opaque(std::uint32_t rgb) {
  return QColor::fromRgb(QRgb(rgb | 0xFF000000u));
}

const settings::ActiveTerminalFont& font_in_force(const settings::AppContext* context) {
  // Static because the function returns a reference, which must stay valid after it returns.
  static const settings::ActiveTerminalFont defaults;
  if (context && context->active_terminal_font.get()) return *context->active_terminal_font.get();
  return defaults;
}

}  // namespace

HighlightPreview::HighlightPreview(const settings::AppContext* context, QWidget* parent)
    : QWidget(parent), context_(const_cast<settings::AppContext*>(context)) {
  ui::set_element_id(this, "highlight-preview");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (!context_) return;
  // Takes any argument type, since the three observed values differ in type. A new font changes
  // the size hint as well, so the layout is told before the repaint.
  const auto repaint = [this](const auto&) {
    updateGeometry();
    update();
  };
  // The destructor removes these watches by position, so the order here must match the one there.
  watches_ = {context_->compiled_highlight_rules.observe(repaint), context_->active_terminal_theme.observe(repaint),
              context_->active_terminal_font.observe(repaint)};
}

HighlightPreview::~HighlightPreview() {
  // The callbacks hold `this` and would otherwise run on a destroyed widget. The context is used
  // here once more, which is why it has to outlive the preview.
  if (!context_) return;
  context_->compiled_highlight_rules.unobserve(watches_[0]);
  context_->active_terminal_theme.unobserve(watches_[1]);
  context_->active_terminal_font.unobserve(watches_[2]);
}

std::vector<std::vector<terminal::HighlightSpan>> HighlightPreview::runs() const {
  static const settings::CompiledHighlightRules none;
  // The published value is itself a pointer and is empty until a rule set is published, so both
  // levels are checked before `none`, which matches nothing, is replaced.
  const settings::CompiledHighlightRules* rules = &none;
  if (context_ && context_->compiled_highlight_rules.get() && *context_->compiled_highlight_rules.get())
    rules = context_->compiled_highlight_rules.get()->get();
  std::vector<std::vector<terminal::HighlightSpan>> out;
  for (std::string_view line : HIGHLIGHT_PREVIEW_LINES) out.push_back(terminal::find_highlight_matches(*rules, line));
  return out;
}

QFont HighlightPreview::terminal_font() const {
  const auto& font = font_in_force(context_);
  QFont out(font.family ? QString::fromStdString(*font.family) : shared::kit_style().mono_family);
  out.setStyleHint(QFont::Monospace);
  // QFont does not accept a pixel size of zero or less, so a tiny font size is raised to 1.
  out.setPixelSize(std::max(1, int(std::lround(font.size))));
  return out;
}

double HighlightPreview::line_height() const {
  const auto& font = font_in_force(context_);
  return snapped_line_height(font.size, font.line_height, devicePixelRatioF());
}

QSize HighlightPreview::sizeHint() const {
  const int pad = shared::kit_style().px(0.75);
  const QFontMetricsF metrics(terminal_font());
  double widest = 0;
  for (std::string_view line : HIGHLIGHT_PREVIEW_LINES)
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(line.data(), qsizetype(line.size()))));
  return {int(std::ceil(widest)) + 2 * pad,
          int(std::ceil(line_height() * double(HIGHLIGHT_PREVIEW_LINES.size()))) + 2 * pad};
}

// The width may shrink well below the longest line, which is then clipped when painted, but the
// height may not, so no line is lost.
QSize HighlightPreview::minimumSizeHint() const {
  return {shared::kit_style().px(8), sizeHint().height()};
}

void HighlightPreview::paintEvent(QPaintEvent*) {
  const shared::KitStyle& style = shared::kit_style();
  const settings::TerminalTheme& theme =
      context_ ? settings::terminal_theme_in_force(*context_)
               : settings::TERMINAL_THEMES[style.dark ? settings::kDefaultDarkTheme : settings::kDefaultLightTheme];
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), style.radius, style.radius);
  painter.fillPath(box, opaque(theme.background));
  const int pad = style.px(0.75);
  // Keeps a line that is too long out of the padding on the right.
  painter.setClipRect(rect().adjusted(pad, pad, -pad, -pad));
  const QFont font = terminal_font();
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double height = line_height();
  const auto all_runs = runs();
  double y = pad;
  for (std::size_t i = 0; i < HIGHLIGHT_PREVIEW_LINES.size(); ++i) {
    const std::string_view line = HIGHLIGHT_PREVIEW_LINES[i];
    // Centres the font's height in the line: with a line of 20, a font height of 16 and an ascent
    // of 12, the baseline is 2 + 12 = 14 below the top of the line.
    const double baseline = y + (height - metrics.height()) / 2 + metrics.ascent();
    double x = pad;
    std::size_t at = 0;
    // Draws from `at` up to `end` in one colour and moves both positions on, so the runs must come
    // in ascending order. In the second sample line, the time covers bytes 0 to 8: draw(0) does
    // nothing and draw(8) paints it. READY covers 22 to 27, so draw(22) paints the plain text
    // between them.
    const auto draw = [&](std::size_t end, std::uint32_t rgb) {
      if (end <= at) return;
      const QString text = QString::fromUtf8(line.data() + at, qsizetype(end - at));
      painter.setPen(opaque(rgb));
      painter.drawText(QPointF(x, baseline), text);
      x += metrics.horizontalAdvance(text);
      at = end;
    };
    for (const auto& run : all_runs[i]) {
      draw(run.start, theme.foreground);
      draw(run.end, run.color);
    }
    // Paints what follows the last run, or the whole line when it has none.
    draw(line.size(), theme.foreground);
    y += height;
  }
}

}  // namespace korvane::settings_panel
