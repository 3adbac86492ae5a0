#include "shared/badge.h"

#include <QPainter>
#include <utility>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

// Tinted fills ("base.green.light") keep the text readable in both modes.
TagColors colors_of(const BadgeVariant& v, const KitStyle& s) {
  switch (v.look) {
    case BadgeVariant::Neutral:
      return {s.color("secondary.background"), s.color("secondary.foreground"), Qt::transparent};
    case BadgeVariant::Primary: return {s.color("primary.background"), s.color("primary.foreground"), Qt::transparent};
    case BadgeVariant::Outline: return {Qt::transparent, s.color("foreground"), s.color("border")};
    case BadgeVariant::Success: return {s.color("base.green.light"), s.color("base.green"), Qt::transparent};
    case BadgeVariant::Warning: return {s.color("base.yellow.light"), s.color("base.yellow"), Qt::transparent};
    case BadgeVariant::Danger: return {s.color("base.red.light"), s.color("base.red"), Qt::transparent};
    case BadgeVariant::Info: return {s.color("base.blue.light"), s.color("base.blue"), Qt::transparent};
    case BadgeVariant::Tinted: return tinted_tag(tone_color(v.tone));
  }
  return {};
}

}  // namespace

TagColors tinted_tag(const QColor& color) {
  return {with_alpha(color, 0.12), color, with_alpha(color, 0.3)};
}

void paint_tag(QPainter& painter, const QRectF& box, double radius, const QString& text, const TagColors& colors) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(colors.border.alpha() ? QPen(colors.border, 1) : QPen(Qt::NoPen));
  painter.setBrush(colors.fill);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.setPen(colors.text);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter.restore();
}

int paint_row_tag(QPainter& painter, int x, int y, int height, const QString& text, const TagColors& colors) {
  const auto& s = kit_style();
  const int width = painter.fontMetrics().horizontalAdvance(text) + s.px(0.75);
  paint_tag(painter, QRectF(x, y, width, height), s.radius / 1.5, text, colors);
  return width;
}

Badge::Badge(std::string_view element_id, const QString& text, BadgeVariant variant, QWidget* parent)
    : QWidget(parent), text_(text), variant_(std::move(variant)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::set_text(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void Badge::set_variant(BadgeVariant variant) {
  variant_ = std::move(variant);
  update();
}

QFont Badge::badge_font() const {
  QFont f = font();
  f.setPixelSize(kit_style().px(0.75));
  f.setWeight(QFont::DemiBold);
  return f;
}

QSize Badge::sizeHint() const {
  const auto& style = kit_style();
  const QFontMetrics fm(badge_font());
  return {fm.horizontalAdvance(text_) + style.px(0.5) * 2, fm.height() + style.px(0.125) * 2 + 2};
}

void Badge::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setFont(badge_font());
  const double radius = (height() - 1) / 2.0;
  paint_tag(painter, QRectF(rect()), radius, text_, colors_of(variant_, style));
}

}  // namespace korvane::shared
