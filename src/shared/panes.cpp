/*
 * Builds a splitter whose handles draw a thin line that thickens and changes colour under the
 * pointer, and a frameless scroll area. The splitter makes its own handles as panes are added, and
 * both widgets install the kit before they are set up.
 */
#include "shared/panes.h"

#include <QEvent>
#include <QPainter>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::shared {
namespace {

class Handle : public QSplitterHandle {
 public:
  Handle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {
    // Has Qt send the hover events that `event` repaints on.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  // The line is centred in the handle: of a width of 5, the plain line starts at 2 and the 2 px
  // one at 1. A horizontal splitter has its panes side by side, so its line runs from top to
  // bottom.
  void paintEvent(QPaintEvent*) override {
    const auto& style = kit_style();
    QPainter painter(this);
    const bool hot = underMouse();
    const QColor color = style.color(hot ? "ring" : "border");
    const int line = hot ? 2 : 1;
    if (orientation() == Qt::Horizontal) {
      painter.fillRect(QRect((width() - line) / 2, 0, line, height()), color);
    } else {
      painter.fillRect(QRect(0, (height() - line) / 2, width(), line), color);
    }
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QSplitterHandle::event(e);
  }
};

}  // namespace

Splitter::Splitter(std::string_view element_id, Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setHandleWidth(5);
  setChildrenCollapsible(false);
}

void Splitter::add_pane(QWidget* pane, double min_rem, int stretch) {
  const int min = kit_style().px(min_rem);
  if (orientation() == Qt::Horizontal) {
    pane->setMinimumWidth(min);
  } else {
    pane->setMinimumHeight(min);
  }
  addWidget(pane);
  // The factor goes by index, so the pane must be added first; it is then the last one.
  setStretchFactor(count() - 1, stretch);
}

QSplitterHandle* Splitter::createHandle() {
  return new Handle(orientation(), this);
}

ScrollArea::ScrollArea(std::string_view element_id, QWidget* parent) : QScrollArea(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitScroll", true);
  setFrameShape(QFrame::NoFrame);
  // The content is resized with the viewport, so the horizontal bar shows only when the content
  // cannot get narrow enough.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

}  // namespace korvane::shared
