#pragma once

// A dialog's form that scrolls as a whole once it is taller than the screen leaves the dialog.
// It asks for the whole form at the width it is given, so that the dialog grows to hold it while
// the screen has room, and it scrolls to whichever of its fields takes the keys. The form stays
// as wide as beside the scroll bar whether the bar shows or not, so that a bar that comes as the
// form grows moves nothing sideways nor wraps its texts anew.

#include <QPointer>
#include <QScrollArea>
#include <QSize>
#include <QWidget>

namespace korvane::shared {

class FormScroll : public QScrollArea {
 public:
  // Make it inside its dialog: a scroll area styles its scroll bars as it is made, and moving
  // it to another parent styles them again.
  explicit FormScroll(QWidget* parent);

  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // As wide as the form's least width beside the bar: it never scrolls sideways, and narrower
  // its right end would be cut off.
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The field that has the keys, partly in sight after the view grew shorter (a notice below
  // the dialog taking room from it) or after the form grew before the field was ever seen
  // whole (a section laid out after the field took the keys), is scrolled into sight whole.
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int kept_bar_width() const;
  void keep_bar_room();
  void keep_focus_whole_later(bool seen_ones_too);
  void show_whole(QWidget* field);

  bool focus_check_queued_ = false;
  bool check_seen_focus_ = false;
  QPointer<QWidget> unseen_focus_;  // took the keys and was not wholly in sight since
};

}  // namespace korvane::shared
