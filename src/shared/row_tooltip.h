#pragma once

// The note a list row shows when the pointer rests on it: built on demand (after Qt's
// tooltip delay) for the row under the pointer, drawn as a small popover of plain texts,
// and hidden when the pointer leaves that row or the list.

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;
class QLabel;

namespace korvane::shared {

struct RowNote {
  QString primary;
  QString secondary;  // empty: one line only
  bool mono = false;  // the texts are commands or paths: the monospace font
};

struct RowNoteLine {
  std::string element_id;  // name + "-note"
  RowNote note;
};

// The note of a row under `name`; line breaks in its texts show as " ↵ ".
RowNoteLine row_note_line(std::string_view name, RowNote note);

class RowTooltipState : public QObject {
 public:
  using Builder = std::function<std::optional<RowNoteLine>(const QModelIndex&)>;
  RowTooltipState(QAbstractItemView* view, std::string name, Builder builder);
  ~RowTooltipState() override;

  const std::string& name() const { return name_; }
  // The note shown, or null.
  QFrame* overlay() const { return overlay_; }
  // A painted button of a row answers the pointer with its own tooltip (the view's
  // delegate shows it); the row's note stays as it is meanwhile.
  void set_button_test(std::function<bool(const QPoint& at)> over_button) { over_button_ = std::move(over_button); }
  void hide_note();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_note(const QPoint& global, const QRect& row, RowNoteLine line);

  // The view owns this state; the guard is on its viewport, which is torn down first.
  QAbstractItemView* view_;
  QPointer<QWidget> viewport_;
  std::string name_;
  Builder builder_;
  std::function<bool(const QPoint&)> over_button_;
  QPointer<QFrame> overlay_;
  QRect row_;  // viewport coordinates of the row whose note is shown
};

// Attaches a row tooltip to a list; the state lives as long as the list.
RowTooltipState* with_row_tooltip(QAbstractItemView* view, std::string name, RowTooltipState::Builder builder);

}  // namespace korvane::shared
