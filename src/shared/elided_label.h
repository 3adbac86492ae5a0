#pragma once

// A one-line label that cuts its text with "…" where it does not fit, instead of growing;
// the whole text stays its accessible name and, while it is cut, shows as its tooltip inside
// the screen, over lines where it is longer (unless the label has a tooltip of its own). It
// is drawn centred in height and, across, as the label's alignment says. The cut is at the
// end unless the label is told otherwise (in the middle keeps a text's end, where texts that
// differ only there differ).

#include <QLabel>
#include <string_view>

namespace korvane::shared {

class ElidedLabel : public QLabel {
 public:
  ElidedLabel(std::string_view element_id, const QString& text = {}, QWidget* parent = nullptr);
  void set_full_text(const QString& text);
  void set_elide_mode(Qt::TextElideMode mode);
  const QString& full_text() const { return full_; }
  // What is drawn now: the text, cut to the width.
  QString shown_text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* event) override;

 private:
  QString full_;
  Qt::TextElideMode mode_ = Qt::ElideRight;
};

}  // namespace korvane::shared
