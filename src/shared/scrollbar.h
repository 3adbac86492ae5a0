#pragma once

// The kit's scrollbar over a scroll handle: the handle says how large the viewport and
// the content are and where the content stands, in pixels, and takes the offset the
// user drags or pages to. Content that does not scroll by pixels (a terminal's lines)
// translates in its handle; the bar only ever speaks pixels.

#include <QPointF>
#include <QRectF>
#include <QScrollBar>
#include <QSizeF>
#include <memory>
#include <string_view>

namespace korvane::shared {

class ScrollHandle {
 public:
  virtual ~ScrollHandle() = default;
  virtual QRectF viewport_bounds() const = 0;
  // The content's top-left relative to the viewport: y is 0 at the top, negative below.
  virtual QPointF offset() const = 0;
  virtual void set_offset(QPointF offset) = 0;
  virtual QSizeF content_size() const = 0;
  virtual void drag_started() {}
  virtual void drag_ended() {}
};

// Vertical, styled as the kit's scrollbars, hidden while there is nothing to scroll. Reads
// its handle again on sync().
class Scrollbar : public QScrollBar {
 public:
  explicit Scrollbar(std::string_view element_id, QWidget* parent = nullptr);
  void set_handle(std::shared_ptr<ScrollHandle> handle);
  const std::shared_ptr<ScrollHandle>& handle() const { return handle_; }
  // Range, page and position from the handle, without telling the handle back.
  void sync();

 private:
  std::shared_ptr<ScrollHandle> handle_;
  bool syncing_ = false;
};

}  // namespace korvane::shared
