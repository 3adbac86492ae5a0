/*
 * Fades a plain-text label by looping an animation over the opacity of a graphics effect, started
 * and stopped by the show and hide events.
 */
#include "shared/pulsing_text.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

PulsingText::PulsingText(std::string_view element_id, const QString& text, QWidget* parent) : QLabel(text, parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setTextFormat(Qt::PlainText);
  auto* ink = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(ink);
  pulse_ = new QPropertyAnimation(ink, "opacity", this);
  pulse_->setDuration(1400);
  // The first and last keys are equal, so the endless loop has no jump; the ink is faintest
  // halfway, at 700 ms.
  pulse_->setKeyValueAt(0, 1.0);
  pulse_->setKeyValueAt(0.5, 0.35);
  pulse_->setKeyValueAt(1, 1.0);
  pulse_->setEasingCurve(QEasingCurve::InOutSine);
  pulse_->setLoopCount(-1);
}

void PulsingText::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // Starting after a stop begins the loop anew, at full ink.
  pulse_->start();
}

void PulsingText::hideEvent(QHideEvent* event) {
  QLabel::hideEvent(event);
  pulse_->stop();
}

}  // namespace korvane::shared
