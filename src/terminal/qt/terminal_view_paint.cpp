// The view's painting: the grid's geometry, the rows redrawn as the engine changes them, the
// background picture, the cursor's blink and the scrollbar's handle.
#include "terminal/qt/terminal_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "shared/rendering.h"
#include "terminal/qt/backing_store_settle.h"
#include "terminal/qt/find_bar.h"
#include "terminal/qt/scroll_handle.h"

namespace korvane::terminal {

QPointF TerminalView::grid_origin() const {
  const double pad = 8;
  return QPointF(pad, pad);
}

void TerminalView::update_geometry() {
  const QPointF origin = grid_origin();
  const int bar = scrollbar_->sizeHint().width();
  scrollbar_->setGeometry(width() - bar, 0, bar, height());
  if (find_bar_) find_bar_->move(width() - bar - find_bar_->width() - 16, int(origin.y()));
}

std::optional<TerminalSize> TerminalView::fitting_size() const {
  return fitting_size(size());
}

std::optional<TerminalSize> TerminalView::fitting_size(QSize area) const {
  const auto& m = painter_.metrics();
  const QPointF origin = grid_origin();
  const double w = area.width() - origin.x() * 2 - scrollbar_->sizeHint().width();
  const double h = area.height() - origin.y() * 2;
  // A view that holds no whole cell is not laid out yet (a tab being moved, a group being
  // made): a size taken from it would reach the program only to be replaced at once.
  if (w < m.cell_width || h < m.line_height) return std::nullopt;
  TerminalSize size;
  size.columns = std::max<std::uint64_t>(2, std::uint64_t(std::floor(w / m.cell_width)));
  size.rows = std::max<std::uint64_t>(1, std::uint64_t(std::floor(h / m.line_height)));
  size.cell_width = std::uint16_t(std::clamp<long>(std::lround(m.cell_width), 1, 65535));
  size.cell_height = std::uint16_t(std::clamp<long>(std::lround(m.line_height), 1, 65535));
  return size;
}

// Called from each paint: the size the frame was drawn at goes to the engine once the frame
// is out. Layouts settle over several passes (a tab switched, panels tiled, a group split),
// and each pass resizes the view; only a size that was painted reaches the program, once.
void TerminalView::measure_drawn_size() {
  drawn_size_ = fitting_size();
  // Drawn at the size the engine has, or too small for a cell: nothing for the transport to wait for.
  if (!drawn_size_ || *drawn_size_ == size_) engine_->start_transport();
  if (!drawn_size_ || *drawn_size_ == size_ || size_posted_) return;
  size_posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { apply_drawn_size(); }, Qt::QueuedConnection);
}

void TerminalView::apply_drawn_size() {
  size_posted_ = false;
  // The view was hidden or laid out anew since the frame, so the next frame measures again.
  if (!isVisible() || !drawn_size_ || fitting_size() != drawn_size_) return;
  set_terminal_size(*drawn_size_);
}

void TerminalView::set_terminal_size(const TerminalSize& size) {
  if (size == size_) return;
  size_ = size;
  wheel_remainder_ = 0;
  scroll_mode_.reset();
  engine_->resize_terminal(size);
  engine_->start_transport();
  if (on_resized) on_resized();
}

void TerminalView::start_unless_drawn_soon() {
  if (!isVisible() || window()->isMinimized()) return start_undrawn();
  // A window shown but never exposed (on another desktop) draws nothing: the connection
  // waits for its first frame no longer than this.
  QTimer::singleShot(std::chrono::seconds(3), this, [this] { engine_->start_transport(); });
}

QSize TerminalView::size_in_front() const {
  // The hidden widget nearest to a shown one: a back page of a stack, which lays out only the
  // page in front. It keeps the size it had when last in front, which the window may have
  // changed since (a window manager fitting the window to the screen as it maps it).
  const QWidget* page = this;
  while (page->parentWidget() && !page->parentWidget()->isVisible()) page = page->parentWidget();
  const QWidget* holder = page->parentWidget();
  const auto* stack = holder ? qobject_cast<const QStackedLayout*>(holder->layout()) : nullptr;
  if (page->isVisible() || !stack || stack->indexOf(page) < 0) return size();
  // The stack gives the page in front its whole room; what stands beside the view on its page
  // keeps its size, and the view takes the difference.
  return size() + holder->contentsRect().size() - page->size();
}

void TerminalView::start_undrawn() {
  // A back tab asks for the size of its group's page: it is sent nothing when it comes in
  // front.
  if (!isVisible() && engine_->transport_held())
    if (auto fits = fitting_size(size_in_front())) set_terminal_size(*fits);
  engine_->start_transport();
}

void TerminalView::resizeEvent(QResizeEvent*) {
  update_geometry();
}

// A tab in the background keeps no picture of its rows (some megabytes for a large window):
// they are drawn again when it shows.
void TerminalView::hideEvent(QHideEvent*) {
  painter_.drop_cache();
  std::fill(painted_keys_.begin(), painted_keys_.end(), 0);
  background_.drop();
  // A view hidden may keep the keyboard when nothing else takes it: its blink stops anyway.
  update_blink_timer(false);
  // A tab is hidden a moment while others are added in front of it (tabs reopened at start):
  // one shown again before the loop comes back still waits for its first frame.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible() || window()->isMinimized()) start_undrawn();
  });
}

void TerminalView::showEvent(QShowEvent*) {
  update_blink_timer(engine_->cursor_style().blinking);
}

void TerminalView::refresh() {
  content_ = engine_->visible_content(std::move(content_));
  update_blink_timer(content_.cursor_blinking);
  if (snapshot_keys_.size() != content_.rows) snapshot_keys_.assign(content_.rows, 0);
  if (painted_keys_.size() != content_.rows) {
    painted_keys_.assign(content_.rows, 0);
    row_changes_.clear();
    update();
  } else {
    const QRegion changed = changed_since_painted();
    // The echo of a key is painted now, not on the loop's next round: what else waits there
    // (timers, the window system's events) would hold it up. Output of its own is left to the loop,
    // which takes a burst in one frame.
    if (pump_->hurried()) {
      repaint(changed);
      // Settle the backing store once this frame is out, so that the next key's echo paints
      // without waiting on the server.
      QMetaObject::invokeMethod(
          this, [this, changed] { settle_backing_store(*this, changed); }, Qt::QueuedConnection);
    } else {
      update(changed);
    }
  }
  update_scrollbar();
  if (find_bar_) update_find_status();
  // The tab's header shows the lifecycle, the title and the latency.
  if (engine_->lifecycle() != last_lifecycle_ || engine_->title() != last_title_ ||
      engine_->latency() != last_latency_) {
    if (engine_->lifecycle().state != last_lifecycle_.state) session_end_answered_ = false;
    last_lifecycle_ = engine_->lifecycle();
    last_title_ = engine_->title();
    last_latency_ = engine_->latency();
    if (on_changed) on_changed();
  }
}

constexpr std::uint32_t kOverhangCells = GridPainter::kOverhangCells;

QRect TerminalView::row_rect(std::uint32_t row, ColumnSpan columns) const {
  const auto& m = painter_.metrics();
  const QPointF origin = grid_origin();
  const int top = int(std::floor(origin.y() + row * m.line_height));
  const int height = int(std::ceil(m.line_height)) + 1;
  if (columns.first == 0 && columns.last + 1 >= content_.columns) return QRect(0, top, width(), height);
  const std::uint32_t first = columns.first > kOverhangCells ? columns.first - kOverhangCells : 0;
  const std::uint32_t end = std::min(columns.last + 1 + kOverhangCells, content_.columns);
  const int left = first == 0 ? 0 : int(std::floor(origin.x() + first * m.cell_width));
  const int right = end == content_.columns ? width() : int(std::ceil(origin.x() + end * m.cell_width));
  return QRect(left, top, right - left, height);
}

// What differs on the screen from what the new snapshot shows: of each row whose picture
// changed, the cells that did when the screen shows the last snapshot's row in the same
// context, else the row; and the cursor's cell where it was and where it is.
QRegion TerminalView::changed_since_painted() {
  const std::uint64_t context = painter_.context_key(content_, hovered_link_);
  const bool cells_hold =
      context == std::exchange(snapshot_context_, context) && content_.changed_columns.size() == content_.rows;
  const bool spans_hold = cells_hold && composition_.isEmpty();
  const ColumnSpan whole{0, std::max(content_.columns, 1u) - 1};
  if (row_changes_.size() != content_.rows) row_changes_.assign(content_.rows, {});
  QRegion changed;
  for (std::uint32_t r = 0; r < content_.rows; ++r) {
    const std::uint64_t key = painter_.row_key(content_, r, hovered_link_);
    const std::uint64_t before = std::exchange(snapshot_keys_[r], key);
    // What the row's cached picture needs from the one it holds: the cells changed since the
    // snapshot it was painted from, over every snapshot taken since.
    RowChange& since = row_changes_[r];
    if (key != before) {
      const ColumnSpan cells = cells_hold ? content_.changed_columns[r] : whole;
      if (!cells_hold || cells.empty()) {
        since = {};
      } else if (since.from == 0 || since.to != before) {
        since = {before, key, cells};
      } else {
        since.to = key;
        since.columns = since.columns.empty() ? cells
                                              : ColumnSpan{std::min(since.columns.first, cells.first),
                                                           std::max(since.columns.last, cells.last)};
      }
    }
    if (key == painted_keys_[r]) continue;
    const bool partial = spans_hold && painted_keys_[r] == before && !content_.changed_columns[r].empty();
    changed += row_rect(r, partial ? content_.changed_columns[r] : whole);
  }
  if (!composition_.isEmpty()) {
    if (content_.cursor_row) changed += row_rect(*content_.cursor_row, whole);
    if (painted_cursor_row_) changed += row_rect(*painted_cursor_row_, whole);
    return changed;
  }
  if (content_.cursor_row) changed += row_rect(*content_.cursor_row, {content_.cursor_column, content_.cursor_column});
  if (painted_cursor_row_ && *painted_cursor_row_ < content_.rows)
    changed += row_rect(*painted_cursor_row_, {painted_cursor_column_, painted_cursor_column_});
  return changed;
}

void TerminalView::update_scrollbar() {
  const auto& m = painter_.metrics();
  *viewport_ = QRectF(grid_origin(), QSizeF(content_.columns * m.cell_width, content_.rows * m.line_height));
  TerminalEngine* engine = engine_.get();
  scrollbar_->set_handle(std::make_shared<TerminalScrollHandle>([engine](int line) { engine->scroll_to_line(line); },
                                                                viewport_, content_.history_size,
                                                                content_.display_offset, m.line_height));
}

void TerminalView::paintEvent(QPaintEvent* event) {
  measure_drawn_size();
  if (content_.columns == 0) content_ = engine_->visible_content();
  QPainter p(this);
  const auto& colors = painter_.colors();
  const QColor background((colors.theme.background >> 16) & 0xff, (colors.theme.background >> 8) & 0xff,
                          colors.theme.background & 0xff);
  const QPointF origin = grid_origin();
  const auto& m = painter_.metrics();
  if (const QImage* picture = picture_behind_rows(background))
    p.drawImage(QPointF(0, 0), *picture);
  else
    for (const QRect& r : event->region() - covered_by_rows(origin)) p.fillRect(r, background);
  if (painted_keys_.size() != content_.rows) painted_keys_.assign(content_.rows, 0);
  const bool tracked = row_changes_.size() == content_.rows;
  for (std::uint32_t r = 0; r < content_.rows; ++r) {
    QRectF row_rect(origin.x(), origin.y() + r * m.line_height, content_.columns * m.cell_width, m.line_height);
    if (!event->rect().intersects(row_rect.toAlignedRect())) continue;
    const QImage& image = painter_.cached_row(content_, r, hovered_link_, tracked ? row_changes_[r] : RowChange{});
    p.drawImage(row_rect.topLeft(), image);
    painted_keys_[r] = painter_.row_key(content_, r, hovered_link_);
    // The cache holds this row's picture now: later changes count from it.
    if (tracked) row_changes_[r] = {painted_keys_[r], painted_keys_[r], {1, 0}};
  }
  if (composition_.isEmpty())
    painter_.paint_cursor(p, origin, content_, {cursor_shown_, focused_});
  else
    painter_.paint_composition(p, origin, content_, composition_, composition_range_);
  painted_cursor_row_ = content_.cursor_row;
  painted_cursor_column_ = content_.cursor_column;
}

// What the rows' images hide wholly, which needs no background beneath: at one device pixel
// to a pixel each row lands on whole pixels, opaque and a line high or more, so the rows
// cover the grid's area but for its fractional edges. Elsewhere nothing is left out.
QRect TerminalView::covered_by_rows(QPointF origin) const {
  if (devicePixelRatioF() != 1 || content_.rows == 0) return {};
  const auto& m = painter_.metrics();
  const QPoint top_left(int(std::ceil(origin.x())), int(std::ceil(origin.y())));
  const QPoint bottom_right(int(std::floor(origin.x() + content_.columns * m.cell_width)) - 1,
                            int(std::floor(origin.y() + content_.rows * m.line_height)) - 1);
  return QRect(top_left, bottom_right);
}

const QImage* TerminalView::picture_behind_rows(const QColor& background) {
  if (!painter_.colors().background_image || !context_) return nullptr;
  const auto& bg = context_->active_terminal_background.get();
  if (!bg || !bg->image) return nullptr;
  const QImage& picture = background_.picture({*bg->image, bg->opacity, background, size(), devicePixelRatioF()});
  return picture.isNull() ? nullptr : &picture;
}

// Runs only while the cursor blinks in the shown, focused view: a window left alone wakes for
// nothing.
void TerminalView::update_blink_timer(bool blinking) {
  const bool on = focused_ && blinking && isVisible() && !shared::software_rendering();
  if (on == blink_timer_.isActive()) return;
  if (on) return blink_timer_.start();
  blink_timer_.stop();
  if (focused_ && !cursor_shown_) {
    cursor_shown_ = true;
    update_cursor_row();
  }
}

void TerminalView::blink() {
  const bool blinks = engine_->cursor_style().blinking;
  const bool software = shared::software_rendering();
  if (focused_ && blinks && !software) {
    cursor_shown_ = !cursor_shown_;
  } else if (focused_ && !cursor_shown_) {
    cursor_shown_ = true;
  } else {
    return;
  }
  update_cursor_row();
}

void TerminalView::update_cursor_row() {
  if (!content_.cursor_row) return;
  const auto& m = painter_.metrics();
  update(QRect(0, int(grid_origin().y() + *content_.cursor_row * m.line_height), width(), int(m.line_height) + 1));
}

}  // namespace korvane::terminal
