/*
 * Paints a bar, a spinner and a ring gauge by hand in the kit's colours, sized in rem through
 * kit_style(). The bar and the spinner each have a timer that only steps a counter and asks for a
 * repaint; paintEvent() turns that counter into a position or an angle. Show and hide events start
 * and stop the timers, and the bar's set_value() does so too, as a known share needs no motion.
 * The gauge has no timer and repaints when set_state() changes it.
 */
#include "shared/progress.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

ProgressBar::ProgressBar(std::string_view element_id, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  timer_->setInterval(33);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Steps of 2 through 200 make 100 ticks a pass, about 3.3 s at 33 ms each.
    phase_ = (phase_ + 2) % 200;
    update();
  });
}

void ProgressBar::set_value(std::optional<double> percent) {
  if (percent) percent = std::clamp(*percent, 0.0, 100.0);
  value_ = percent;
  // A hidden bar is left without a running timer; showEvent() starts it if the share is still
  // unknown by then.
  if (!value_ && isVisible()) {
    timer_->start();
  } else {
    timer_->stop();
  }
  update();
}

void ProgressBar::set_color_key(std::string_view key) {
  color_key_ = key;
  update();
}

QSize ProgressBar::sizeHint() const {
  return {kit_style().px(8), kit_style().px(0.375)};
}

void ProgressBar::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), height());
  // Half the height as corner radius gives the bar fully round ends.
  const double r = track.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(style.color("secondary.background"));
  painter.drawRoundedRect(track, r, r);
  painter.setBrush(style.color(color_key_, style.color("primary.background")));
  if (value_) {
    // At 0 only the track is drawn. At 25 on a bar 200 wide the fill is 50 wide.
    if (*value_ > 0) painter.drawRoundedRect(QRectF(0, 0, width() * *value_ / 100.0, height()), r, r);
  } else {
    // A stripe a third as wide as the bar slides across it.
    const double stripe = width() / 3.0;
    // Runs from just off the left edge to just off the right, so the wrap to 0 is not seen: on a
    // bar 300 wide the stripe is 100, and x is -100 at phase 0, 100 at phase 100 and 296 at phase
    // 198.
    const double x = (phase_ / 200.0) * (width() + stripe) - stripe;
    painter.setClipRect(track);
    painter.drawRoundedRect(QRectF(x, 0, stripe, height()), r, r);
  }
}

void ProgressBar::showEvent(QShowEvent*) {
  if (!value_) timer_->start();
}

void ProgressBar::hideEvent(QHideEvent*) {
  timer_->stop();
}

Spinner::Spinner(std::string_view element_id, double size_rem, QWidget* parent)
    : QWidget(parent), size_rem_(size_rem), timer_(new QTimer(this)) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    // 6 degrees every 16 ms is a full turn in 60 ticks, a little under a second.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

QSize Spinner::sizeHint() const {
  const int side = kit_style().px(size_rem_);
  return {side, side};
}

void Spinner::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  const double pen = std::max(1.5, side / 8.0);
  // The pen straddles the outline, so the box is inset by half its width to keep the stroke inside
  // the widget: side 16 gives a pen of 2 and a box 14 wide, starting 1 in.
  const QRectF box((width() - side) / 2.0 + pen / 2, (height() - side) / 2.0 + pen / 2, side - pen, side - pen);
  painter.setPen(QPen(style.color("border"), pen));
  painter.drawEllipse(box);
  painter.setPen(QPen(style.color("foreground"), pen, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negated start makes the
  // quarter arc turn clockwise.
  painter.drawArc(box, -angle_ * 16, 90 * 16);
}

void Spinner::showEvent(QShowEvent*) {
  timer_->start();
}
void Spinner::hideEvent(QHideEvent*) {
  timer_->stop();
}

RingGauge::RingGauge(std::string_view element_id, double size_rem, QWidget* parent)
    : QWidget(parent), size_rem_(size_rem) {
  install_kit();
  ui::set_element_id(this, element_id);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RingGauge::set_state(std::optional<double> fill, const QString& number, const QString& unit,
                          std::string_view color_key) {
  fill_ = fill ? std::optional<double>(std::clamp(*fill, 0.0, 100.0)) : std::nullopt;
  number_ = number;
  unit_ = unit;
  color_key_ = color_key;
  // The text is painted, not held by a label, so assistive tools get it from here.
  setAccessibleName(number + unit);
  update();
}

QSize RingGauge::sizeHint() const {
  const int side = kit_style().px(size_rem_);
  return {side, side};
}

void RingGauge::paintEvent(QPaintEvent*) {
  const auto& style = kit_style();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height());
  const double pen = side / 10.0;
  const QRectF box((width() - side) / 2.0 + pen / 2, (height() - side) / 2.0 + pen / 2, side - pen, side - pen);
  const QColor color = style.color(color_key_, style.color("muted.foreground"));
  painter.setPen(QPen(style.color("secondary.background"), pen));
  painter.drawEllipse(box);
  if (fill_ && *fill_ > 0) {
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Starts at twelve o'clock, and the negative span fills clockwise: 25 gives -1440, a quarter
    // turn.
    painter.drawArc(box, 90 * 16, -int(*fill_ / 100.0 * 360 * 16));
  }
  QFont number_font = font();
  number_font.setFamily(style.mono_family);
  number_font.setPixelSize(style.px(1.125));
  number_font.setWeight(QFont::DemiBold);
  QFont unit_font = font();
  unit_font.setPixelSize(style.px(0.75));
  const QFontMetrics nm(number_font);
  const QFontMetrics um(unit_font);
  // Number and unit are centred as one run, though each is drawn in its own font.
  const int total = nm.horizontalAdvance(number_) + um.horizontalAdvance(unit_);
  const int x = (width() - total) / 2;
  // Centres the number's ascent and descent around the middle: with height 64, ascent 18 and
  // descent 4 the baseline is 39, and the text spans 21 to 43. The unit shares this baseline.
  const int baseline = (height() + nm.ascent() - nm.descent()) / 2;
  painter.setPen(color);
  painter.setFont(number_font);
  painter.drawText(x, baseline, number_);
  painter.setFont(unit_font);
  painter.drawText(x + nm.horizontalAdvance(number_), baseline, unit_);
}

}  // namespace korvane::shared
