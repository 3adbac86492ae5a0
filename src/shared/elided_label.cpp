#include "shared/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <cmath>

#include "shared/plain_text.h"
#include "shared/tip.h"
#include "ui/element_id.h"

namespace korvane::shared {

ElidedLabel::ElidedLabel(std::string_view element_id, const QString& text, QWidget* parent) : QLabel(parent) {
  ui::set_element_id(this, element_id);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
  full_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void ElidedLabel::set_elide_mode(Qt::TextElideMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  update();
}

QString ElidedLabel::shown_text() const {
  return fontMetrics().elidedText(full_, mode_, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  // Round up, because the cut measures the text to a fraction of a pixel.
  const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_)));
  return {text + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), int(Qt::AlignVCenter | (alignment() & Qt::AlignHorizontal_Mask)), shown_text());
}

bool ElidedLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    // A cut text can be read whole only here.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QScreen* screen = this->screen();
    if (shown_text() == full_)
      QToolTip::hideText();
    else if (screen)
      // Inside the screen: a long name with no spaces breaks over lines rather than running
      // past the screen's edges.
      show_tip_inside(help->globalPos(), wrapping_tooltip(full_), this, screen->availableGeometry(), rect());
    else
      QToolTip::showText(help->globalPos(), plain_tooltip(full_), this, rect());
    return true;
  }
  return QLabel::event(event);
}

}  // namespace korvane::shared
