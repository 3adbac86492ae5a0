/*
 * Sizes and paints a button in one of two shapes, picture or text line, and reports its activation
 * as an action. set_banner and set_link choose the shape through banner_, which the size methods
 * and paintEvent then read, so both setters also ask the layout to measure again. Mouse and keys
 * meet in the clicked signal, whose handler dispatches OpenPromotion with the stored address.
 */
#include "workspace/chrome/promotion_link.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/actions/action_binding.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/plain_text.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::workspace {

PromotionLink::PromotionLink(std::string_view name, std::size_t index, const QString& text, const QString& url,
                             QWidget* parent)
    : QAbstractButton(parent), url_(url) {
  ui::set_element_id(this, std::string(name) + "-" + std::to_string(index));
  setText(text);
  setAccessibleName(text);
  shared::set_plain_tooltip(this, text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Repaints on enter and leave; the paint methods read underMouse() and would otherwise show an
  // outdated hover state.
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] {
    ui::dispatch_action(this, app::action_value(app::ActionId::OpenPromotion, app::Text{url_.toStdString()}));
  });
}

void PromotionLink::set_banner(const QImage& image) {
  banner_ = true;
  image_ = image;
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  updateGeometry();
}

void PromotionLink::set_link(const std::string& icon, const QColor& color) {
  banner_ = false;
  icon_ = icon;
  color_ = color;
  // Ignored lets the layout make the link narrower than its text, which paint_link then cuts; the
  // height stays that of sizeHint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  updateGeometry();
}

bool PromotionLink::hasHeightForWidth() const {
  return banner_;
}

int PromotionLink::heightForWidth(int width) const {
  return banner_ ? width / 3 : sizeHint().height();
}

QSize PromotionLink::sizeHint() const {
  const auto& kit = shared::kit_style();
  if (banner_) return {kit.px(18), kit.px(6)};
  const int icon = icon_.empty() ? 0 : kit.px(1) + kit.px(0.375);
  // The 4 pixels are the 2 on each side that paint_link trims from its area; the icon width above
  // likewise matches the icon and gap drawn there. Change them together, or text that should fit
  // gets cut.
  return {icon + fontMetrics().horizontalAdvance(text()) + 4, std::max(fontMetrics().height(), kit.px(1)) + 4};
}

QSize PromotionLink::minimumSizeHint() const {
  return {0, banner_ ? 0 : sizeHint().height()};
}

void PromotionLink::keyPressEvent(QKeyEvent* event) {
  // The base class clicks on Space but not on Return, so Return is turned into a click here.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    click();
    return event->accept();
  }
  QAbstractButton::keyPressEvent(event);
}

void PromotionLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (banner_)
    paint_banner(painter);
  else
    paint_link(painter);
  if (hasFocus()) {
    const auto& kit = shared::kit_style();
    // The paint methods may have lowered the opacity for hover or press; the focus ring is drawn
    // at full strength. Its 2 pixel pen is centred 1 pixel in, so it ends at the widget's edge.
    painter.setOpacity(1);
    painter.setPen(QPen(kit.color("ring", palette().color(QPalette::Highlight)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kit.radius, kit.radius);
  }
}

void PromotionLink::paint_banner(QPainter& painter) {
  const auto& kit = shared::kit_style();
  if (isDown())
    painter.setOpacity(0.8);
  else if (underMouse())
    painter.setOpacity(0.9);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kit.radius_lg, kit.radius_lg);
  painter.setClipPath(clip);
  // A null image has zero width and height, which the scale below divides by.
  if (image_.isNull()) return;
  // Cover: scale to fill the box, then crop what stands out, centred.
  const QSizeF box = size();
  // The larger ratio fills both sides. A 600x400 picture in a 300x100 box gives max(0.5, 0.25) =
  // 0.5, so 600x200 of it shows, starting (400 - 200) / 2 = 100 rows down.
  const double scale = std::max(box.width() / image_.width(), box.height() / image_.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  const QRectF source((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2, shown.width(),
                      shown.height());
  painter.drawImage(QRectF(rect()), image_, source);
}

void PromotionLink::paint_link(QPainter& painter) {
  const auto& kit = shared::kit_style();
  const bool hover = underMouse();
  if (hover) painter.setOpacity(0.8);
  const QColor colour = color_.isValid() ? color_ : kit.color("link", palette().color(QPalette::Link));
  QRect area = rect().adjusted(2, 2, -2, -2);
  if (!icon_.empty()) {
    const int size = kit.px(1);
    shared::paint_icon(painter, QRect(area.left(), area.center().y() - size / 2, size, size), icon_, colour);
    area.setLeft(area.left() + size + kit.px(0.375));
  }
  QFont font = painter.font();
  font.setUnderline(hover);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

}  // namespace korvane::workspace
