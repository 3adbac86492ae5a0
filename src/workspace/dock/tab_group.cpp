#include "workspace/dock/tab_group.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "ui/element_id.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

// Reorders its tabs in place; a tab pulled well outside the bar becomes a drag to another
// group.
class DockTabBar : public QTabBar {
 public:
  DockTabBar(DockArea* dock, TabGroup* group) : QTabBar(group), dock_(dock), group_(group) {
    setMovable(true);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setExpanding(false);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      pressed_ = tabAt(event->position().toPoint());
      press_at_ = event->position().toPoint();
    }
    QTabBar::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    pressed_ = -1;
    QTabBar::mouseReleaseEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    const int margin = QApplication::startDragDistance() * 3;
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        !rect().adjusted(-margin, -margin, margin, margin).contains(at)) {
      start_drag();
      return;
    }
    QTabBar::mouseMoveEvent(event);
  }

 private:
  void start_drag() {
    QWidget* panel = group_->widget(pressed_);
    pressed_ = -1;
    if (!panel) return;
    // Ends the bar's own move of the tab before the drag takes over.
    QMouseEvent release(QEvent::MouseButtonRelease, press_at_, mapToGlobal(press_at_), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QTabBar::mouseReleaseEvent(&release);
    auto* mime = new QMimeData;
    mime->setData(kDockTabMime, QByteArray::number(dock_->number_of(panel)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(panel->grab().scaledToWidth(240, Qt::SmoothTransformation));
    drag->exec(Qt::MoveAction);
  }

  DockArea* dock_;
  TabGroup* group_;
  int pressed_ = -1;
  QPoint press_at_;
};

QRect zone_rect(DropZone zone, QRect r) {
  switch (zone) {
    case DropZone::Left: return r.adjusted(0, 0, -r.width() / 2, 0);
    case DropZone::Right: return r.adjusted(r.width() / 2, 0, 0, 0);
    case DropZone::Top: return r.adjusted(0, 0, 0, -r.height() / 2);
    case DropZone::Bottom: return r.adjusted(0, r.height() / 2, 0, 0);
    case DropZone::Center: return r;
  }
  return r;
}

}  // namespace

DropZone drop_zone_at(QPoint p, QSize size) {
  const double fx = size.width() > 0 ? double(p.x()) / size.width() : 0.5;
  const double fy = size.height() > 0 ? double(p.y()) / size.height() : 0.5;
  // The nearest edge decides when the point is in an outer quarter.
  const double left = fx, right = 1 - fx, top = fy, bottom = 1 - fy;
  const double nearest = std::min({left, right, top, bottom});
  if (nearest >= 0.25) return DropZone::Center;
  if (nearest == left) return DropZone::Left;
  if (nearest == right) return DropZone::Right;
  if (nearest == top) return DropZone::Top;
  return DropZone::Bottom;
}

TabGroup::TabGroup(DockArea* dock, QWidget* parent) : QTabWidget(parent), dock_(dock) {
  ui::set_element_id(this, "dock-tab-group");
  setTabBar(new DockTabBar(dock, this));
  setDocumentMode(true);
  setAcceptDrops(true);
  // Shows where a dragged tab would land; drawn over the pages, never in the way of the mouse.
  marker_ = new QWidget(this);
  ui::set_element_id(marker_, "dock-drop-marker");
  marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
  marker_->setAutoFillBackground(true);
  QPalette palette = marker_->palette();
  QColor fill = palette.color(QPalette::Highlight);
  fill.setAlpha(70);
  palette.setColor(QPalette::Window, fill);
  marker_->setPalette(palette);
  marker_->hide();
}

void TabGroup::show_marker(std::optional<DropZone> zone) {
  if (!zone) {
    marker_->hide();
    return;
  }
  marker_->setGeometry(zone_rect(*zone, rect()));
  marker_->raise();
  marker_->show();
}

void TabGroup::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(kDockTabMime)) return;
  event->acceptProposedAction();
}

void TabGroup::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(kDockTabMime)) return;
  show_marker(drop_zone_at(event->position().toPoint(), size()));
  event->acceptProposedAction();
}

void TabGroup::dragLeaveEvent(QDragLeaveEvent*) {
  show_marker(std::nullopt);
}

void TabGroup::dropEvent(QDropEvent* event) {
  show_marker(std::nullopt);
  QWidget* panel = dock_->panel_by_number(event->mimeData()->data(kDockTabMime).toULongLong());
  if (!panel) return;
  const DropZone zone = drop_zone_at(event->position().toPoint(), size());
  // Dropping a group's only tab on its own middle changes nothing.
  if (zone == DropZone::Center && dock_->group_of(panel) == this) return;
  event->acceptProposedAction();
  dock_->move_panel(panel, this, zone);
}

}  // namespace korvane::workspace
