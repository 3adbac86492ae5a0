#pragma once

// The line a remote tool shows while its first answer is on the way: the loader icon,
// turning once per 0.8 s, and "Loading…" in the muted colour, centred.

#include <QWidget>
#include <string_view>

class QLabel;
class QTimer;

namespace korvane::shared {

class ReadingRow : public QWidget {
 public:
  // `padding_rem` above and below.
  ReadingRow(std::string_view element_id, double padding_rem = 2, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  class Loader;
  Loader* loader_;
  QLabel* text_;
};

}  // namespace korvane::shared
