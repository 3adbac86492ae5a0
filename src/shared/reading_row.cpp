/*
 * Centres a turning loader icon and a localized text in a row, and runs the animation only between
 * the row's show and hide events. The row starts and stops the nested loader, whose timer asks for
 * repaints, while the angle comes from a separate clock. A late or skipped tick therefore costs
 * smoothness but doesn't slow the turn.
 */
#include "shared/reading_row.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "i18n/i18n.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {

// One turn per 0.8 s, quadratic ease-in-out.
class ReadingRow::Loader : public QWidget {
 public:
  explicit Loader(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  }
  QSize sizeHint() const override {
    const int side = kit_style().px(1);
    return {side, side};
  }
  void start() {
    clock_.start();
    timer_->start();
  }
  void stop() { timer_->stop(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Until the first start() the clock is invalid and the icon stands at angle 0. After 1000 ms,
    // 1000 % 800 = 200 gives t = 0.25, eased to 0.125, which is 45 degrees; t = 0.75 gives 0.875,
    // or 315 degrees.
    const double t = clock_.isValid() ? double(clock_.elapsed() % 800) / 800.0 : 0.0;
    const double eased = t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, the icon turns about its own middle and is drawn from minus
    // half its side.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(eased * 360.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = std::min(width(), height());
    const qreal dpr = devicePixelRatioF();
    // Drawn from one rendering of the SVG: parsing it on every frame cost more than the
    // rows it turns beside.
    QPixmap pm = icon_pixmap("icons/loader.svg", kit_style().color("muted.foreground"), QSize(side, side) * dpr);
    // The pixmap was asked for in device pixels; the ratio brings it back to `side` logical pixels
    // and keeps it sharp on scaled screens.
    pm.setDevicePixelRatio(dpr);
    painter.drawPixmap(QRect(-side / 2, -side / 2, side, side), pm);
  }

 private:
  QTimer* timer_;
  QElapsedTimer clock_;
};

ReadingRow::ReadingRow(std::string_view element_id, double padding_rem, QWidget* parent)
    : QWidget(parent), loader_(new Loader(this)), text_(new QLabel(i18n::localize("tools.reading"), this)) {
  install_kit();
  ui::set_element_id(this, element_id);
  auto* row = new QHBoxLayout(this);
  const int pad = kit_style().px(padding_rem);
  row->setContentsMargins(0, pad, 0, pad);
  row->setSpacing(kit_style().px(0.5));
  row->addStretch(1);
  row->addWidget(loader_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  text_->setTextFormat(Qt::PlainText);
  set_text_size(text_, "small");
  set_tone(text_, "muted");
  setAccessibleName(text_->text());
}

void ReadingRow::showEvent(QShowEvent*) {
  // Localized again at each show, so a language changed while the row was hidden is picked up.
  text_->setText(i18n::localize("tools.reading"));
  loader_->start();
}

void ReadingRow::hideEvent(QHideEvent*) {
  loader_->stop();
}

}  // namespace korvane::shared
