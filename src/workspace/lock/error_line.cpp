/*
 * Measures the label for the tallest of its possible reasons as well as its current text. Both the
 * height for a width and the size hint go through that measurement, so a layout reserves the same
 * room whichever reason shows.
 */
#include "workspace/lock/error_line.h"

#include <QMargins>
#include <QRect>
#include <QSizePolicy>
#include <algorithm>

#include "i18n/i18n.h"
#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::workspace {

// The keys are kept as views, so their characters must outlive the label.
ErrorLine::ErrorLine(std::vector<std::string_view> keys, QWidget* parent) : QLabel(parent), keys_(std::move(keys)) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  ui::set_element_id(this, "app-lock-error");
  shared::set_text_size(this, "small");
  shared::set_tone(this, "danger");
  QSizePolicy room = sizePolicy();
  room.setHeightForWidth(true);
  room.setRetainSizeWhenHidden(true);
  setSizePolicy(room);
}

int ErrorLine::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inner = std::max(1, width - m.left() - m.right());
  int tallest = QLabel::heightForWidth(width);
  for (std::string_view key : keys_) {
    // The rectangle's height is only generous room to wrap in; the width decides the lines. At
    // width 200 with side margins of 4, text wraps at 192.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, inner, 1 << 16), int(Qt::TextWordWrap | alignment()),
                                                  i18n::localize(key));
    tallest = std::max(tallest, text.height() + m.top() + m.bottom());
  }
  return tallest;
}

QSize ErrorLine::sizeHint() const {
  const QSize hint = QLabel::sizeHint();
  return {hint.width(), std::max(hint.height(), heightForWidth(hint.width()))};
}

}  // namespace korvane::workspace
