#include "workspace/dock/tab_group.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

#include "ui/element_id.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

// Reorders its tabs in place; a tab pulled well outside the bar becomes a drag to another
// group. Scrolled, the bar starts with a whole tab: the part of a tab that scrolling leaves
// at its start is covered, so no title is cut off where the bar meets what stands before it
// (the group's edge, or the broadcast control).
class DockTabBar : public QTabBar {
 public:
  DockTabBar(DockArea* dock, TabGroup* group) : QTabBar(group), dock_(dock), group_(group), cut_(new QWidget(this)) {
    setMovable(true);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setExpanding(false);
    ui::set_element_id(cut_, kTabBarCutId);
    // The bar's colour, unless the dock's skin gives it a look; a click on it reaches the tab
    // under it, which then scrolls into view.
    cut_->setAutoFillBackground(true);
    cut_->setAttribute(Qt::WA_StyledBackground);
    cut_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cut_->hide();
    connect(this, &QTabBar::currentChanged, this, [this] { cover_cut_tab(); });
    // The scroll arrows move the tabs without a new layout.
    for (auto* arrow : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
      connect(arrow, &QToolButton::clicked, this, [this] { cover_cut_tab(); });
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTabBar::resizeEvent(event);
    cover_cut_tab();
  }
  void tabLayoutChange() override {
    QTabBar::tabLayoutChange();
    cover_cut_tab();
  }
  void paintEvent(QPaintEvent* event) override {
    QTabBar::paintEvent(event);
    // What moved the tabs without telling (a touchpad's scroll): covered on the next turn.
    if (cut_rect() != (cut_->isHidden() ? QRect() : cut_->geometry()))
      QMetaObject::invokeMethod(
          this, [this] { cover_cut_tab(); }, Qt::QueuedConnection);
  }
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

  // The bar's columns from its start to the end of a tab that begins before it; empty when
  // the first tab shown is whole.
  QRect cut_rect() const {
    int end = -1;
    for (int i = 0; i < count(); ++i)
      if (const QRect r = tabRect(i); r.isValid() && r.left() < 0 && r.right() >= 0) end = std::max(end, r.right());
    return end < 0 ? QRect() : QRect(0, 0, end + 1, height());
  }
  void cover_cut_tab() {
    const QRect cut = cut_rect();
    if (cut.isEmpty()) {
      cut_->hide();
      return;
    }
    cut_->setGeometry(cut);
    // Over the cut tab's title, which the bar lays out as a widget of its own.
    cut_->raise();
    cut_->show();
  }

  DockArea* dock_;
  TabGroup* group_;
  QWidget* cut_;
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
