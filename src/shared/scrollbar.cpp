/*
 * Maps a scroll handle's pixel geometry onto a QScrollBar and sends the user's movements back as
 * offsets. The signs differ: a bar value of 120 is a content offset of -120.
 */
#include "shared/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "ui/element_id.h"

namespace korvane::shared {

Scrollbar::Scrollbar(std::string_view element_id, QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  ui::set_element_id(this, element_id);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncing_ || !handle_) return;
    handle_->set_offset(QPointF(0, -value));
  });
  connect(this, &QScrollBar::sliderPressed, this, [this] {
    if (handle_) handle_->drag_started();
  });
  connect(this, &QScrollBar::sliderReleased, this, [this] {
    if (handle_) handle_->drag_ended();
  });
}

void Scrollbar::set_handle(std::shared_ptr<ScrollHandle> handle) {
  handle_ = std::move(handle);
  sync();
}

void Scrollbar::sync() {
  // setRange() and setValue() can emit valueChanged; the flag keeps those from being written back
  // to the handle.
  syncing_ = true;
  int top = 0;
  if (!handle_) {
    setRange(0, 0);
  } else {
    const double viewport = handle_->viewport_bounds().height();
    const double content = handle_->content_size().height();
    // Content 500 in a viewport of 200 at offset -120 gives a range of 0 to 300, a page of 200, a
    // step of 10 and a value of 120.
    top = int(std::lround(std::max(0.0, content - viewport)));
    setRange(0, top);
    setPageStep(std::max(1, int(std::lround(viewport))));
    setSingleStep(std::max(1, int(std::lround(viewport / 20))));
    // While the user drags, the thumb stays where the pointer holds it.
    if (!isSliderDown()) setValue(std::clamp(int(std::lround(-handle_->offset().y())), 0, top));
  }
  // Nothing to scroll: no thumb that fills the whole track.
  if (isHidden() == (top > 0)) setVisible(top > 0);
  syncing_ = false;
}

}  // namespace korvane::shared
