/*
 * Layers two kinds of report over Qt's own slider. A change goes out whenever Qt's valueChanged
 * fires outside `set_number`; its end is found by noting the value before Qt handles a press, key
 * or wheel event and comparing afterwards. Qt handles the event first, so the last change is told
 * before the end. Painting takes only the handle's position from the style and draws the rest
 * itself.
 */
#include "shared/slider.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include "shared/kit_style.h"
#include "shared/wheel_focus.h"
#include "ui/element_id.h"

namespace korvane::shared {

Slider::Slider(std::string_view element_id, int minimum, int maximum, int step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setRange(minimum, maximum);
  setSingleStep(step);
  // A tenth of the range, but at least one step: 0 to 100 by 1 pages by 10, while 0 to 5 by 1
  // would round down to 0 and pages by 1.
  setPageStep(std::max(step, (maximum - minimum) / 10));
  setFocusPolicy(Qt::StrongFocus);
  setMinimumWidth(kit_style().px(8));
  setFixedHeight(kit_style().px(1.25));
  connect(this, &QSlider::valueChanged, this, [this](int value) {
    if (!setting_ && on_change_) on_change_(value);
  });
}

// valueChanged fires inside setValue, so the flag need only stand around that call. A plain
// setValue from the program would be told as a user's change.
void Slider::set_number(int value) {
  setting_ = true;
  setValue(value);
  setting_ = false;
}

void Slider::on_change(std::function<void(int)> handler) {
  on_change_ = std::move(handler);
}

void Slider::on_change_finished(std::function<void(int)> handler) {
  on_finished_ = std::move(handler);
}

void Slider::finish_if_moved(int before) {
  if (value() != before && on_finished_) on_finished_(value());
}

void Slider::mousePressEvent(QMouseEvent* event) {
  // Noted before Qt sees the press, since a press on the track may itself move the value.
  pressed_at_ = value();
  QSlider::mousePressEvent(event);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  finish_if_moved(pressed_at_);
}

void Slider::keyPressEvent(QKeyEvent* event) {
  const int before = value();
  QSlider::keyPressEvent(event);
  finish_if_moved(before);
}

void Slider::wheelEvent(QWheelEvent* event) {
  const int before = value();
  QSlider::wheelEvent(event);
  finish_if_moved(before);
}

bool Slider::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  // Returning here keeps the event from `wheelEvent`, so the value stays and neither handler is
  // called.
  if (leaves_wheel_to_parent(*this, event)) return false;
  return QSlider::event(event);
}

// Drawn in the kit's colours: a thin track, filled up to the value, and a round thumb where
// the style places its handle, so that the pointer grabs what it sees.
void Slider::paintEvent(QPaintEvent*) {
  const KitStyle& s = kit_style();
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double thumb = height() - 2;
  // The centre of a QRect is a whole pixel; the half moves it to the true middle: a handle at 10,
  // 5 wide, gives 12 and so 12.5.
  const double x = handle.center().x() + 0.5;
  const double track = std::max(2, s.px(0.25));
  const QRectF groove(thumb / 2, (height() - track) / 2, width() - thumb, track);
  p.setPen(Qt::NoPen);
  p.setBrush(s.color("secondary.background", QColor(0xe5, 0xe5, 0xe5)));
  p.drawRoundedRect(groove, track / 2, track / 2);
  const QColor primary = s.color("primary.background", QColor(0x17, 0x17, 0x17));
  p.setBrush(isEnabled() ? primary : s.color("muted.foreground"));
  // A handle narrower than the thumb can have its middle left of the groove's start; the fill is
  // then empty instead of negative in width.
  p.drawRoundedRect(QRectF(groove.left(), groove.top(), std::max(0.0, x - groove.left()), track), track / 2, track / 2);
  const QRectF knob(x - thumb / 2, 1, thumb, thumb);
  p.setBrush(s.color("background", Qt::white));
  p.setPen(QPen(hasFocus() ? s.color("ring", primary) : primary, hasFocus() ? 2 : 1.5));
  // The pen straddles the outline: the inset of 1 keeps the 2 wide focus ring inside the knob.
  p.drawEllipse(knob.adjusted(1, 1, -1, -1));
}

}  // namespace korvane::shared
