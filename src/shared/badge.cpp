#include "shared/badge.h"

#include <QPainter>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

struct Colors {
  QColor fill, text, border;
};

// Tinted fills ("base.green.light") keep the text readable in both modes.
Colors colors_of(BadgeVariant v, const KitStyle& s) {
  switch (v) {
    case BadgeVariant::Neutral:
      return {s.color("secondary.background"), s.color("secondary.foreground"), Qt::transparent};
    case BadgeVariant::Primary: return {s.color("primary.background"), s.color("primary.foreground"), Qt::transparent};
    case BadgeVariant::Outline: return {Qt::transparent, s.color("foreground"), s.color("border")};
    case BadgeVariant::Success: return {s.color("base.green.light"), s.color("base.green"), Qt::transparent};
    case BadgeVariant::Warning: return {s.color("base.yellow.light"), s.color("base.yellow"), Qt::transparent};
    case BadgeVariant::Danger: return {s.color("base.red.light"), s.color("base.red"), Qt::transparent};
    case BadgeVariant::Info: return {s.color("base.blue.light"), s.color("base.blue"), Qt::transparent};
  }
  return {};
}

}  // namespace

Badge::Badge(std::string_view element_id, const QString& text, BadgeVariant variant, QWidget* parent)
    : QWidget(parent), text_(text), variant_(variant) {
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
  variant_ = variant;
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
  const Colors c = colors_of(variant_, style);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(c.border.alpha() ? QPen(c.border, 1) : Qt::NoPen);
  painter.setBrush(c.fill);
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.setFont(badge_font());
  painter.setPen(c.text);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace korvane::shared
