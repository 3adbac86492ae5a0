#pragma once

// A wrapped text whose paragraph never ends on a line of a single letter: Japanese and
// Chinese break a line between almost any two letters, which leaves the last one (with its
// full stop) alone under a full line. Such a text is drawn narrower, as narrow as keeps its
// number of lines, so that the lines even out; its height stays what it was.

#include <QFont>
#include <QLabel>
#include <QString>

class QPaintDevice;

namespace korvane::shared {

// The width to wrap `text` at in `font` within `width`: `width` itself, unless its last line
// would stand alone; then the narrowest width, no less than half of it, that keeps the
// number of lines. Measured as drawn on `device` (a widget), or on the screen.
int even_text_width(const QString& text, const QFont& font, int width, QPaintDevice* device = nullptr);

// A plain, wrapped label that draws its text at even_text_width, placed in its room as its
// alignment says.
class EvenLabel : public QLabel {
 public:
  explicit EvenLabel(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int even_width(int width) const;

  mutable int measured_width_ = -1;
  mutable QString measured_text_;
  mutable QFont measured_font_;
  mutable int even_width_ = 0;
};

}  // namespace korvane::shared
