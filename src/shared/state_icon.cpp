/*
 * Paints a tinted theme icon and, while it is turning and visible, repaints it from a timer. The
 * angle comes from the elapsed time and not from a count of frames, so late timer ticks do not
 * slow the turn. set_icon() and the show event both go through follow_turning(), which starts or
 * stops the timer.
 */
#include "shared/state_icon.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

constexpr qint64 kTurnMs = 800;

// The angle, in degrees, of a turn eased in and out that takes `period_ms`, at `elapsed_ms`.
double eased_turn_angle(qint64 elapsed_ms, qint64 period_ms) {
  // At 200 ms of 800, t is 0.25 and the angle 45 degrees; at 600 ms it is 315. Both halves meet at
  // 180.
  const double t = double(elapsed_ms % period_ms) / double(period_ms);
  const double eased = t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
  return eased * 360;
}

}  // namespace

StateIcon::StateIcon(std::string_view element_id, double size_rem, QWidget* parent)
    : QWidget(parent), size_rem_(size_rem), timer_(new QTimer(this)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  timer_->setInterval(33);  // thirty frames a second: smooth for a mark this small
  connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StateIcon::set_icon(std::string_view path, std::string_view color_key, bool turning) {
  path_ = path;
  color_key_ = color_key;
  turning_ = turning;
  icon_ = kit_icon(path_, color_key_);
  follow_turning();
  update();
}

QSize StateIcon::sizeHint() const {
  const int side = kit_style().px(size_rem_);
  return {side, side};
}

void StateIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const int side = std::min(width(), height());
  // The origin moves to the centre so that the rotation turns the icon about its middle.
  painter.translate(QRectF(rect()).center());
  if (turning_) painter.rotate(eased_turn_angle(clock_.elapsed(), kTurnMs));
  icon_.paint(&painter, QRect(-side / 2, -side / 2, side, side));
}

void StateIcon::showEvent(QShowEvent*) {
  follow_turning();
}

void StateIcon::hideEvent(QHideEvent*) {
  timer_->stop();
}

// The theme's colours change with its mode: the icon is tinted again.
void StateIcon::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !path_.empty()) {
    icon_ = kit_icon(path_, color_key_);
    update();
  }
}

void StateIcon::follow_turning() {
  if (!turning_ || !isVisible()) {
    timer_->stop();
    return;
  }
  // A timer already running is left alone, so setting the icon again in mid-turn does not make the
  // angle jump back to 0.
  if (!timer_->isActive()) {
    clock_.start();
    timer_->start();
  }
}

}  // namespace korvane::shared
