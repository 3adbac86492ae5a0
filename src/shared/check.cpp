#include "shared/check.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

constexpr int kGap = 8;

// The theme's ring colour was all but lost on the dark page. A box or switch that has the
// keys wears the buttons' ring: two pixels in the text colour on its edge, kept off its fill
// by a pixel of the page colour, so that it stands out in both themes, on or off.
void paint_focus_edge(QPainter& painter, const QRectF& r, double radius) {
  const auto& style = kit_style();
  painter.setBrush(Qt::NoBrush);
  const double inner = std::max(0.0, radius - 1.5);
  painter.setPen(QPen(style.color("background"), 1));
  painter.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), inner, inner);
  painter.setPen(QPen(style.color("foreground"), 2));
  painter.drawRoundedRect(r, radius, radius);
}

}  // namespace

CheckBase::CheckBase(std::string_view element_id, const QString& label, QWidget* parent) : QAbstractButton(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setCheckable(true);
  set_label(label);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
}

void CheckBase::on_toggle(std::function<void(bool)> handler) {
  connect(this, &QAbstractButton::toggled, this, [h = std::move(handler)](bool on) { h(on); });
}

void CheckBase::set_label(const QString& label) {
  label_ = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

QSize CheckBase::sizeHint() const {
  const QSize box = indicator_size();
  const QFontMetrics fm(font());
  const int text_width = label_.isEmpty() ? 0 : kGap + fm.horizontalAdvance(label_);
  return {box.width() + text_width + 2, std::max(box.height(), fm.height()) + 4};
}

void CheckBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSize size = indicator_size();
  const QRect box(1, (height() - size.height()) / 2, size.width(), size.height());
  paint_indicator(painter, box);
  if (!label_.isEmpty()) {
    const auto& style = kit_style();
    painter.setPen(isEnabled() ? style.color("foreground") : style.color("muted.foreground"));
    const QRect text_rect(box.right() + kGap, 0, width() - box.right() - kGap, height());
    // Drawn as text, never as markup or with a shortcut mark.
    painter.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label_);
  }
}

Checkbox::Checkbox(std::string_view element_id, const QString& label, QWidget* parent)
    : CheckBase(element_id, label, parent) {}

int check_box_side() {
  return kit_style().px(1);
}

QSize Checkbox::indicator_size() const {
  const int side = check_box_side();
  return {side, side};
}

void paint_check_box(QPainter& painter, const QRect& box, const CheckLook& look) {
  const auto& style = kit_style();
  const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min(style.radius * 0.66, r.width() / 3);
  const bool on = look.on;
  // An empty box's edge is drawn in the muted text colour, because the input edge colour all
  // but vanished on the page.
  QColor border =
      on ? style.color("primary.background") : style.color(look.hovered ? "foreground" : "muted.foreground");
  QColor fill = on ? style.color("primary.background") : style.color("background");
  // A disabled box keeps an edge of the muted text colour, faint: the border colour is the one
  // of a table's header and of its highlighted row in the dark theme, and the box vanished there.
  if (!look.enabled) {
    fill = on ? style.color("muted.foreground") : style.color("muted.background");
    border = with_alpha(style.color("muted.foreground"), 0.5);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(r, radius, radius);
  if (on) {
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.52);
    tick.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
    tick.lineTo(r.left() + r.width() * 0.76, r.top() + r.height() * 0.32);
    painter.setPen(QPen(style.color("primary.foreground"), std::max(1.5, r.width() / 8), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  if (look.focused && look.enabled) paint_focus_edge(painter, r, radius);
  painter.restore();
}

void Checkbox::paint_indicator(QPainter& painter, const QRect& box) {
  paint_check_box(painter, box, {isChecked(), isEnabled(), underMouse(), hasFocus()});
}

Switch::Switch(std::string_view element_id, const QString& label, QWidget* parent)
    : CheckBase(element_id, label, parent) {}

QSize Switch::indicator_size() const {
  const auto& style = kit_style();
  return {style.px(2.25), style.px(1.25)};
}

void Switch::paint_indicator(QPainter& painter, const QRect& box) {
  const auto& style = kit_style();
  const bool on = isChecked();
  const bool enabled = isEnabled();
  // An off switch keeps an edge and a knob in the muted text colour, as an empty checkbox
  // does: a track in the input colour alone all but vanished on the page in both themes.
  QColor track = on ? style.color("primary.background") : style.color("input");
  QColor edge = on ? track : style.color(underMouse() ? "foreground" : "muted.foreground");
  if (!enabled) track = edge = style.color("muted.background");
  const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(track);
  painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const double inset = 2.5;
  const double knob = r.height() - 2 * inset;
  const double x = on ? r.right() - inset - knob : r.left() + inset;
  QColor knob_colour = style.color(on ? "primary.foreground" : "muted.foreground");
  if (!enabled) knob_colour = style.color("border");
  painter.setPen(Qt::NoPen);
  painter.setBrush(knob_colour);
  painter.drawEllipse(QRectF(x, r.top() + inset, knob, knob));
  if (hasFocus() && enabled) paint_focus_edge(painter, r, r.height() / 2);
}

}  // namespace korvane::shared
