/*
 * Turns a drag over a table's viewport into a drawn rectangle and a span of rows. A press arms it,
 * and moves start drawing once the pointer has gone the drag distance. From then on, moves and
 * timer steps both recompute the rectangle and pass the rows to the callback. The band's
 * visibility is itself the "running" state, so showing or hiding the band starts or ends the drag.
 */
#include "explorer/qt/marquee.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "shared/kit_style.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

namespace {

// The rectangle in the selected rows' fill, edged like the cursor row.
class Band : public QWidget {
 public:
  explicit Band(QWidget* parent) : QWidget(parent) {
    ui::set_element_id(this, "selection-rectangle");
    // The band lies over the viewport, so without this it would take the mouse events meant for
    // the table.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const shared::KitStyle& kit = shared::kit_style();
    QPainter painter(this);
    // A one pixel outline is drawn one pixel beyond the rectangle's width and height, so a band 10
    // wide uses 9 and keeps its right and bottom edges visible.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(r, kit.color("table.active.background", palette().color(QPalette::Highlight)));
    painter.setPen(kit.color("table.active.border", kit.color("ring", palette().color(QPalette::Highlight))));
    painter.drawRect(r);
  }
};

}  // namespace

Marquee::Marquee(QTableView* table, Hit hit)
    : QObject(table),
      table_(table),
      hit_(std::move(hit)),
      band_(new Band(table->viewport())),
      autoscroll_(new QTimer(this)) {
  band_->hide();
  autoscroll_->setInterval(16);
  connect(autoscroll_, &QTimer::timeout, this, [this] {
    const auto step = marquee_scroll_step(float(pointer_.y()), 0, float(table_->viewport()->height()));
    if (!running() || !step) return autoscroll_->stop();
    QScrollBar* bar = table_->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + int(std::lround(*step)));
    // At the end of the list the bar stays put and nothing is recomputed, but the timer runs on
    // until the pointer leaves the edge.
    if (bar->value() != before) track();
  });
}

int Marquee::scroll() const {
  return table_->verticalScrollBar()->value();
}

void Marquee::arm(const QPoint& at) {
  armed_ = true;
  press_ = at;
  // Viewport height plus scroll: a press at 40 with the bar at 300 is 340 in the list. The sum
  // needs a bar that counts pixels, not rows.
  press_content_y_ = at.y() + scroll();
  pointer_ = at;
}

bool Marquee::running() const {
  return band_->isVisible();
}

void Marquee::move(const QPoint& at) {
  if (!armed_) return;
  pointer_ = at;
  if (!running() && (at - press_).manhattanLength() < QApplication::startDragDistance()) return;
  track();
  const auto step = marquee_scroll_step(float(at.y()), 0, float(table_->viewport()->height()));
  if (step && !autoscroll_->isActive()) autoscroll_->start();
}

bool Marquee::finish() {
  armed_ = false;
  autoscroll_->stop();
  // Read before hiding, because a hidden band no longer counts as running.
  const bool drawn = running();
  band_->hide();
  return drawn;
}

// The rectangle, kept inside the list, and the rows its height spans.
void Marquee::track() {
  const int offset = scroll();
  const int to = pointer_.y() + offset;
  const int top = std::min(press_content_y_, to), bottom = std::max(press_content_y_, to);
  // With the press at 340, the bar at 500 and the pointer at 10, the band runs from -160 to 10 and
  // is clipped to the viewport. The callback still gets 340 and 510, so rows scrolled out of sight
  // stay in the span.
  const QRect band(QPoint(std::min(press_.x(), pointer_.x()), top - offset),
                   QPoint(std::max(press_.x(), pointer_.x()), bottom - offset));
  band_->setGeometry(band.intersected(table_->viewport()->rect()));
  band_->show();
  const int rows = table_->model() ? table_->model()->rowCount() : 0;
  hit_(marquee_rows(press_content_y_, to, table_->verticalHeader()->defaultSectionSize(), std::size_t(rows)));
}

}  // namespace korvane::explorer::qt
