/*
 * Shows long plain text by cutting it into pieces and keeping a QTextLayout only for those in
 * sight. set_text makes the pieces, fit_width guesses a height for each, and layout_of swaps a
 * guess for the measured height; Heights keeps the sums that map between pixels and pieces.
 * Painting, scrolling and resizing go through lay_out_in_sight, which has to run before heights
 * are used, as it renews them after a change of width, font or text. The selection is a pair of
 * offsets into the whole text, so it does not depend on the layouts.
 */
#include "shared/long_text_view.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace korvane::shared {
namespace {

// How far back from a piece's longest end a cut looks for a space, so that a word is not
// split between two rows where it would fit on one.
constexpr int kSpaceReach = 512;

bool is_space(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Where a piece of the line [start, end) that starts at `start` ends at the latest: after
// a space near its longest end, else at the start of a character as the user sees it.
int cut_before(const QString& text, int start, int end) {
  // Called only for a stretch longer than kPieceLength, so longest lies inside the line. The space
  // search stays after start as long as kPieceLength is no smaller than kSpaceReach; a cut at
  // start would keep the loop in set_text from advancing.
  const int longest = start + LongTextView::kPieceLength;
  for (int at = longest; at > longest - kSpaceReach; --at)
    if (is_space(text[at - 1])) return at;
  // Only a few characters around the cut are read.
  const int from = std::max(start, longest - 32);
  const int to = std::min(end, longest + 32);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
  graphemes.setPosition(longest - from);
  if (!graphemes.isAtBoundary()) {
    const qsizetype before = graphemes.toPreviousBoundary();
    // A boundary at 0 is just the window's start, which may lie inside a character, so it is not
    // used. The last check then at least keeps a surrogate pair whole.
    if (before > 0) return from + int(before);
  }
  return text[longest].isLowSurrogate() ? longest - 1 : longest;
}

}  // namespace

// A Fenwick tree over the heights: tree_[i], counted from 1, sums as many values ending at i as
// the lowest set bit of i, which i & (~i + 1) isolates. Heights 10, 20, 30 give 10, 30, 30. One
// pass builds it, each node adding its finished sum to the next one up.
void LongTextView::Heights::assign(std::vector<std::int64_t> heights) {
  values_ = std::move(heights);
  tree_.assign(values_.size() + 1, 0);
  for (std::size_t i = 1; i <= values_.size(); ++i) {
    tree_[i] += values_[i - 1];
    const std::size_t up = i + (i & (~i + 1));
    if (up <= values_.size()) tree_[up] += tree_[i];
  }
}

void LongTextView::Heights::set(std::size_t index, std::int64_t height) {
  const std::int64_t delta = height - values_[index];
  values_[index] = height;
  for (std::size_t i = index + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

std::int64_t LongTextView::Heights::top(std::size_t index) const {
  std::int64_t sum = 0;
  for (std::size_t i = index; i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

// Finds the piece that covers y by halving steps. With heights 10, 20, 30, y = 35 takes the step
// of 2 (30 fits, 5 left) and refuses the step of 1, giving index 2; y = 10 gives index 1, as an
// edge belongs to the piece below. Past the end it gives the last piece.
std::size_t LongTextView::Heights::find(std::int64_t y) const {
  if (values_.empty()) return 0;
  std::size_t at = 0;
  for (std::size_t step = std::bit_floor(values_.size()); step > 0; step /= 2)
    if (at + step <= values_.size() && tree_[at + step] <= y) {
      at += step;
      y -= tree_[at];
    }
  return std::min(at, values_.size() - 1);
}

LongTextView::LongTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Even empty text makes one piece, so the view has one from the start.
  set_text({});
}

LongTextView::~LongTextView() = default;

void LongTextView::set_text(const QString& text) {
  text_ = text;
  pieces_.clear();
  // Newlines belong to no piece: "a\nb" gives {0, 1} and {2, 1}. Text that ends in a newline gets
  // an empty last piece, the blank row after it.
  for (int at = 0;;) {
    int end = int(text_.indexOf(QLatin1Char('\n'), at));
    if (end < 0) end = int(text_.size());
    int start = at;
    while (end - start > kPieceLength) {
      const int cut = cut_before(text_, start, end);
      pieces_.push_back({start, cut - start});
      start = cut;
    }
    pieces_.push_back({start, end - start});
    if (end == text_.size()) break;
    at = end + 1;
  }
  layouts_.clear();
  asked_.clear();
  // -1 matches no width, so fit_width measures anew. It is set before the bar moves, since
  // setValue can call scrollContentsBy and lay out at once.
  width_ = -1;
  anchor_ = caret_ = 0;
  laid_out_ = 0;
  verticalScrollBar()->setValue(0);
  lay_out_in_sight();
  updateGeometry();
  viewport()->update();
}

QString LongTextView::selected_text() const {
  return text_.mid(std::min(anchor_, caret_), std::abs(caret_ - anchor_));
}

void LongTextView::select_all() {
  set_selection(0, int(text_.size()));
}

int LongTextView::line_width() const {
  return std::max(1, viewport()->width() - 2 * kMargin);
}

// Lays out one piece without touching the view's layouts or heights. It stops after the first row
// that passes enough, so the result's own height tells that the limit was exceeded.
std::unique_ptr<QTextLayout> LongTextView::lay_out(const Piece& piece, int width, std::int64_t enough) const {
  auto layout = std::make_unique<QTextLayout>(text_.mid(piece.start, piece.length), font(), viewport());
  laid_out_ += std::size_t(piece.length);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  qreal y = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition({0, y});
    y += line.height();
    if (y > qreal(enough)) break;
  }
  layout->endLayout();
  return layout;
}

// Guesses the rows from the width of an "x": 250 characters at 100 columns round up to 3 rows, and
// an empty piece still counts one.
int LongTextView::estimate(const Piece& piece, int width) const {
  const int columns = std::max(1, width / char_width_);
  const int rows = std::max(1, (piece.length + columns - 1) / columns);
  return rows * line_height_;
}

// Gives the text offset of the top row, the counterpart of show_position. A piece without a layout
// can only give its start.
int LongTextView::top_position() {
  if (width_ < 0 || pieces_.empty()) return 0;
  // The row below the margin that the view keeps above its text.
  const std::int64_t y = verticalScrollBar()->value();
  const std::size_t i = heights_.find(y);
  const auto found = layouts_.find(i);
  if (found == layouts_.end()) return pieces_[i].start;
  const qreal local = qreal(y - heights_.top(i));
  const QTextLayout& layout = *found->second;
  for (int k = 0; k < layout.lineCount(); ++k)
    if (layout.lineAt(k).rect().bottom() > local) return pieces_[i].start + layout.lineAt(k).textStart();
  return pieces_[i].start;
}

void LongTextView::fit_width() {
  const int width = line_width();
  if (width == width_) return;
  // Taken before the old layouts and heights go, as it reads both.
  const int keep = top_position();
  const bool kept = width_ >= 0;
  const QFontMetricsF metrics(font());
  char_width_ = std::max(1, int(std::lround(metrics.horizontalAdvance(QLatin1Char('x')))));
  line_height_ = std::max(1, int(std::ceil(metrics.lineSpacing())));
  width_ = width;
  layouts_.clear();
  std::vector<std::int64_t> heights;
  heights.reserve(pieces_.size());
  for (const auto& piece : pieces_) heights.push_back(estimate(piece, width));
  heights_.assign(std::move(heights));
  exact_.assign(pieces_.size(), false);
  update_range();
  if (kept) show_position(keep);
}

// Needs fit_width to have run. A measured height moves the pieces below it, so a caller that then
// sets the bar has to call update_range first. The reference lasts until the piece's layout is
// dropped.
QTextLayout& LongTextView::layout_of(std::size_t index) {
  auto& slot = layouts_[index];
  if (!slot) {
    slot = lay_out(pieces_[index], width_, std::numeric_limits<std::int64_t>::max());
    const auto height = std::max<std::int64_t>(1, std::int64_t(std::ceil(slot->boundingRect().height())));
    exact_[index] = true;
    if (heights_.at(index) != height) heights_.set(index, height);
  }
  return *slot;
}

void LongTextView::lay_out_in_sight() {
  // Setting the bar's range or value can call scrollContentsBy, which comes back here; the flag
  // cuts that off.
  if (fitting_) return;
  fitting_ = true;
  fit_width();
  // Laying out may shorten what the bar scrolls over, and the bar then moves.
  QScrollBar* bar = verticalScrollBar();
  // A view scrolled to its end stays there as the guesses there give way to the real heights.
  const bool at_end = bar->value() > 0 && bar->value() == bar->maximum();
  // Real heights change the range and perhaps the bar's value, which brings other pieces in sight,
  // so it goes again until the bar stays put. Four rounds bound the work where it does not settle.
  for (int round = 0; round < 4; ++round) {
    if (at_end) bar->setValue(bar->maximum());
    const int value = bar->value();
    const std::int64_t top = std::max(0, value - kMargin);
    const std::int64_t bottom = std::int64_t(value) + viewport()->height() - kMargin;
    const std::size_t first = heights_.find(top);
    std::size_t end = first;
    for (; end < pieces_.size() && heights_.top(end) < bottom; ++end) layout_of(end);
    end = std::max(end, first + 1);
    // Only what is in sight keeps its layout.
    layouts_.erase(layouts_.begin(), layouts_.lower_bound(first));
    layouts_.erase(layouts_.lower_bound(end), layouts_.end());
    update_range();
    if (bar->value() == (at_end ? bar->maximum() : value)) break;
  }
  fitting_ = false;
}

void LongTextView::update_range() {
  const std::int64_t whole = heights_.total() + 2 * kMargin;
  const std::int64_t room = std::max<std::int64_t>(0, whole - viewport()->height());
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(line_height_);
  // Scroll bars count in int, so the range stops at INT_MAX. A whole of 1000 pixels in a viewport
  // of 300 gives 0..700.
  bar->setRange(0, int(std::min<std::int64_t>(room, INT_MAX)));
}

// Finds the last piece that starts at or before position. In "ab\ncd" the newline, offset 2, falls
// to the first piece; at a cut inside a line the later piece wins.
int LongTextView::piece_of(int position) const {
  const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                      [](int p, const Piece& piece) { return p < piece.start; });
  return after == pieces_.begin() ? 0 : int(after - pieces_.begin()) - 1;
}

void LongTextView::show_position(int position) {
  const int i = piece_of(position);
  const QTextLayout& layout = layout_of(std::size_t(i));
  const QTextLine line = layout.lineForTextPosition(position - pieces_[std::size_t(i)].start);
  // The range must be renewed first, or the bar would clamp the new value to an old maximum.
  update_range();
  // The row comes to the top with the margin above it, as the first row stands.
  const std::int64_t y = heights_.top(std::size_t(i)) + (line.isValid() ? std::int64_t(line.y()) : 0);
  verticalScrollBar()->setValue(int(std::min<std::int64_t>(y, INT_MAX)));
}

int LongTextView::position_at(QPoint point) {
  if (pieces_.empty() || width_ < 0) return 0;
  const std::int64_t y = std::int64_t(point.y()) + verticalScrollBar()->value() - kMargin;
  if (y < 0) return 0;
  const std::size_t i = heights_.find(y);
  const QTextLayout& layout = layout_of(i);
  const Piece& piece = pieces_[i];
  const qreal local = qreal(y - heights_.top(i));
  for (int k = 0; k < layout.lineCount(); ++k) {
    const QTextLine line = layout.lineAt(k);
    // The last row also takes points below the text, and the clamp keeps the answer inside this
    // piece.
    if (local < line.rect().bottom() || k == layout.lineCount() - 1)
      return piece.start + std::clamp(line.xToCursor(point.x() - kMargin), 0, piece.length);
  }
  return piece.start;
}

void LongTextView::set_selection(int anchor, int caret) {
  if (anchor == anchor_ && caret == caret_) return;
  anchor_ = anchor;
  caret_ = caret;
  viewport()->update();
}

void LongTextView::copy_to(int mode) const {
  if (has_selection()) QGuiApplication::clipboard()->setText(selected_text(), QClipboard::Mode(mode));
}

// Measures only until the height passes enough, so a result above enough says no more than that
// the text is taller. Answers are kept per width and limit until the text or font changes or too
// many pile up.
int LongTextView::text_height(int width, int enough) const {
  const auto key = std::pair(width, enough);
  if (const auto found = asked_.find(key); found != asked_.end()) return found->second;
  const int line = std::max(1, width - 2 * kMargin);
  std::int64_t height = 2 * kMargin;
  for (const auto& piece : pieces_) {
    const auto layout = lay_out(piece, line, enough - height);
    height += std::max<std::int64_t>(1, std::int64_t(std::ceil(layout->boundingRect().height())));
    if (height > enough) break;
  }
  const int answer = int(std::min<std::int64_t>(height, INT_MAX));
  if (asked_.size() > 8) asked_.clear();
  asked_[key] = answer;
  return answer;
}

void LongTextView::paintEvent(QPaintEvent* event) {
  lay_out_in_sight();
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const int value = verticalScrollBar()->value();
  const int bottom = value + viewport()->height();
  const int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  QTextCharFormat chosen;
  chosen.setBackground(palette().brush(QPalette::Highlight));
  chosen.setForeground(palette().brush(QPalette::HighlightedText));
  for (std::size_t i = heights_.find(std::max(0, value - kMargin));
       i < pieces_.size() && kMargin + heights_.top(i) < bottom; ++i) {
    const Piece& piece = pieces_[i];
    QTextLayout& layout = layout_of(i);
    QList<QTextLayout::FormatRange> selection;
    // The selection is cut to this piece: 5..20 over a piece at 10..30 gives offset 0, length 10.
    const int start = std::max(from, piece.start), end = std::min(to, piece.start + piece.length);
    if (start < end) selection.append({start - piece.start, end - start, chosen});
    const QPointF at(kMargin, qreal(kMargin + heights_.top(i) - value));
    layout.draw(&painter, at, selection, QRectF(event->rect()));
  }
}

void LongTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  lay_out_in_sight();
}

void LongTextView::scrollContentsBy(int, int) {
  lay_out_in_sight();
  viewport()->update();
}

void LongTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Every measure so far was taken with the old font.
    width_ = -1;
    asked_.clear();
    lay_out_in_sight();
    updateGeometry();
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) viewport()->update();
}

void LongTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const int at = position_at(event->position().toPoint());
  // Shift keeps the old anchor, so a click extends the selection.
  set_selection(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
  selecting_ = true;
}

void LongTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseMoveEvent(event);
  QPoint at = event->position().toPoint();
  // Dragged past an edge: the text scrolls to follow.
  QScrollBar* bar = verticalScrollBar();
  if (at.y() < 0) bar->setValue(bar->value() - line_height_);
  if (at.y() > viewport()->height()) bar->setValue(bar->value() + line_height_);
  // Pulled back inside, so the row at the edge takes the caret after the scroll.
  at.setY(std::clamp(at.y(), 0, viewport()->height() - 1));
  set_selection(anchor_, position_at(at));
}

void LongTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
  selecting_ = false;
  // Only where the platform has a separate mouse selection, such as X11.
  if (QGuiApplication::clipboard()->supportsSelection()) copy_to(QClipboard::Selection);
}

void LongTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pieces_.empty()) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  const int at = position_at(event->position().toPoint());
  const Piece& piece = pieces_[std::size_t(piece_of(at))];
  // The word (or the run of spaces) under the pointer.
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text_.constData() + piece.start, piece.length);
  // Offsets from here on count from the piece's start, so a word cut between two pieces is chosen
  // only up to the cut.
  const int inside = at - piece.start;
  words.setPosition(inside);
  qsizetype start = inside;
  if (!words.isAtBoundary()) start = std::max<qsizetype>(0, words.toPreviousBoundary());
  words.setPosition(start);
  qsizetype end = words.toNextBoundary();
  if (end < 0) end = piece.length;
  set_selection(piece.start + int(start), piece.start + int(end));
  // Keeps moves before the release from dragging the new selection.
  selecting_ = false;
}

void LongTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy_to(QClipboard::Clipboard);
    return event->accept();
  }
  if (event->matches(QKeySequence::SelectAll)) {
    select_all();
    return event->accept();
  }
  QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace korvane::shared
