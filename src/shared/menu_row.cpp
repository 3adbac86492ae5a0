/*
 * Measures and paints one menu entry as a check, an icon, a label and an optional wrapped
 * description. The size hint and the painting use the same fonts and paddings, so a change to one
 * has to be made in the other. The row keeps no lit or checked state of its own: it reads both
 * from the menu and the action at each paint, and their signals only ask for a repaint.
 */
#include "shared/menu_row.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

#include "shared/icon.h"
#include "shared/kit_style.h"

namespace korvane::shared {
namespace {

constexpr double kLabelRem = 0.875;
constexpr double kDescriptionRem = 0.75;
// A description wraps at this width rather than widening the menu.
constexpr double kDescriptionMaxRem = 18;

// The height of 10,000 is only a bound that leaves room for the wrapped lines; the width decides
// where they break.
int wrapped_height(const QFontMetrics& metrics, int width, const QString& text) {
  return metrics.boundingRect(QRect(0, 0, width, 10'000), Qt::TextWordWrap, text).height();
}

}  // namespace

MenuRowView::MenuRowView(QMenu* menu, QAction* action, MenuRow row)
    : QWidget(menu), menu_(menu), action_(action), row_(std::move(row)) {
  // The menu takes the presses and the keys, as for its own entries; the row only draws.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(row_.label);
  setAccessibleDescription(row_.description);
  // Each row repaints on any hover, not just its own, so that the one left loses its highlight.
  connect(menu, &QMenu::hovered, this, [this] { update(); });
  connect(action, &QAction::changed, this, [this] { update(); });
}

int MenuRowView::text_left() const {
  const auto& s = kit_style();
  return s.px(1.75) + s.px(1) + s.px(0.5);
}

int MenuRowView::description_width() const {
  const QFontMetrics metrics(kit_font(font(), kDescriptionRem));
  // One line's width up to the limit; an empty description gives 0 and leaves the row's width to
  // the label.
  return std::min(metrics.horizontalAdvance(row_.description), kit_style().px(kDescriptionMaxRem));
}

QSize MenuRowView::sizeHint() const {
  const auto& s = kit_style();
  const QFontMetrics label(kit_font(font(), kLabelRem, QFont::Medium));
  const QFontMetrics description(kit_font(font(), kDescriptionRem));
  const int text_width = std::max(label.horizontalAdvance(row_.label), description_width());
  const int height =
      s.px(0.3125) * 2 + label.height() +
      (row_.description.isEmpty() ? 0
                                  : s.px(0.125) + wrapped_height(description, description_width(), row_.description));
  // The 1 rem on the right is wider than the 0.5 rem paintEvent leaves, so at this width the
  // description gets more room than it was measured with and needs no extra line.
  return {text_left() + text_width + s.px(1), height};
}

// The first match wins: a disabled "danger" row is muted, an enabled one is in its tone even while
// lit, and only a row without a tone uses the passed colour.
QColor MenuRowView::color_of(std::string_view ordinary) const {
  if (!action_->isEnabled()) return kit_style().color("muted.foreground");
  if (!row_.tone.empty()) return tone_color(row_.tone);
  return kit_style().color(ordinary);
}

void MenuRowView::paintEvent(QPaintEvent*) {
  const auto& s = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool lit = menu_->activeAction() == action_ && action_->isEnabled();
  if (lit) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), s.radius, s.radius);
    painter.fillPath(path, s.color("accent.background"));
  }
  const QFont label_font = kit_font(font(), kLabelRem, QFont::Medium);
  const QFontMetrics label(label_font);
  const int top = s.px(0.3125);
  const int icon = s.px(1);
  const QRect line(0, top, width(), label.height());
  if (action_->isChecked())
    paint_icon(painter, QRect(s.px(0.375), line.center().y() - icon / 2, icon, icon), "icons/check.svg",
               color_of(lit ? "accent.foreground" : "popover.foreground"));
  if (!row_.icon.empty())
    paint_icon(painter, QRect(s.px(1.75), line.center().y() - icon / 2, icon, icon), row_.icon,
               color_of(lit ? "accent.foreground" : "popover.foreground"));
  painter.setFont(label_font);
  painter.setPen(color_of(lit ? "accent.foreground" : "popover.foreground"));
  painter.drawText(QRect(text_left(), top, width() - text_left(), label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   row_.label);
  if (row_.description.isEmpty()) return;
  const QFont description_font = kit_font(font(), kDescriptionRem);
  painter.setFont(description_font);
  painter.setPen(color_of("muted.foreground"));
  const int below = top + label.height() + s.px(0.125);
  painter.drawText(QRect(text_left(), below, width() - text_left() - s.px(0.5), height() - below),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row_.description);
}

}  // namespace korvane::shared
