#pragma once

// A long list of message rows of different heights, as a conversation shows them. Only
// the rows near the viewport have widgets; every row's height is kept once measured, so
// a list of thousands scrolls without making them all. It keeps to the bottom while it
// is there (new rows and a growing last row stay in sight) and otherwise offers a
// "jump to latest" button.
//
//   scroller->set_row_maker([&](int i, QWidget* parent) { return make_row(rows[i], parent); });
//   scroller->set_count(rows.size());
//   scroller->replace(3);                 // row 3 is made again
//   scroller->set_row_updater([&](int i, QWidget* w) { return update(w, rows[i]); });
//   scroller->update_later(7);            // updated only if it stays near the viewport

#include <QAbstractScrollArea>
#include <QPropertyAnimation>
#include <QPointer>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvane::shared {

class Button;

class MessageScroller : public QAbstractScrollArea {
 public:
  using RowMaker = std::function<QWidget*(int index, QWidget* parent)>;

  explicit MessageScroller(std::string_view element_id, QWidget* parent = nullptr);

  void set_row_maker(RowMaker maker) { maker_ = std::move(maker); }
  // Brings a row's widget up to the row's content in place; false when it cannot, and the
  // row is made again.
  using RowUpdater = std::function<bool(int index, QWidget* widget)>;
  void set_row_updater(RowUpdater updater) { updater_ = std::move(updater); }
  // The jump button's label, beside its arrow; it fades in and out in 200 ms.
  void set_jump_label(const QString& label);
  // Whether the jump button is, or is fading, in.
  bool jump_shown() const { return jump_wanted_; }
  // Room left and right of the rows.
  void set_side_margin(int pixels) { setViewportMargins(pixels, 0, pixels, 0); }
  // A right click (or the menu key) over the list: the row widget under it, if any.
  void on_menu(std::function<void(QWidget* under, const QPoint& global)> handler) { menu_ = std::move(handler); }
  // The new number of rows: rows past it go, new ones are measured when they come near.
  void set_count(int count);
  int count() const { return static_cast<int>(heights_.size()); }
  // Row `index` changed: its widget is made again.
  void replace(int index);
  // Row `index` changed: at the next layout its widget is updated (set_row_updater) and
  // measured again if it is still near the viewport, else only dropped. A stream of new
  // rows pushes the last ones out of reach before any of them is shown again.
  void update_later(int index);
  // The changes `changes` makes (set_count, replace, update_later) are laid out once, after it.
  void batch(const std::function<void()>& changes);
  // Every row again (another list is shown).
  void reset(int count);
  // The widget of a row near the viewport; none for one that has none now.
  QWidget* row(int index) const;
  bool at_bottom() const;
  void scroll_to_bottom();
  // What Tab reaches in the rows that have widgets, in the rows' order: the rows are made
  // as they come near, so the window's own chain would have them in the order made.
  std::vector<QWidget*> tab_stops() const;
  // Scrolls so that `inside`, a widget of a row, is in sight.
  void reveal(const QWidget* inside);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void relayout();
  int total_height() const;
  int measure(QWidget* widget) const;
  void drop(int index);
  void after_change(bool was_at_bottom);
  // The row's height, its widget made and measured first when it has none.
  int made_and_measured(int index);
  // The row's widget, updated first if its row changed; none if it has none or the update
  // failed (it is dropped then).
  QWidget* current_row(int index);
  void show_jump(bool shown);

  RowMaker maker_;
  RowUpdater updater_;
  std::unordered_set<int> stale_;  // rows whose widgets show what they showed before a change
  std::function<void(QWidget*, const QPoint&)> menu_;
  std::vector<int> heights_;  // -1: not measured yet
  std::unordered_map<int, QPointer<QWidget>> widgets_;
  Button* jump_ = nullptr;
  QPropertyAnimation* jump_fade_ = nullptr;
  bool jump_wanted_ = false;
  bool stick_ = true;
  bool laying_out_ = false;
  bool batching_ = false;
};

}  // namespace korvane::shared
