#pragma once

// The "Recording" badge at the top right of a terminal view, under the find bar when that
// is open, shown while the view's engine records its output: a red dot that fades and
// comes back every half second, and the word; its tooltip names the file. It follows the
// engine on each repaint of the view, which every start and stop of a recording asks for.

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::terminal {

class TerminalView;

class RecordingBadge : public QWidget {
 public:
  RecordingBadge(std::string_view element_id, TerminalView* view);

  // Shows or hides the badge for the engine's recording path.
  void follow();
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  friend struct RecordingBadgeWatch;  // the tests' look at what it shows (testing/)
  void place();
  void blink();
  QFont text_font() const;

  TerminalView* view_;
  QString text_;
  std::optional<std::string> shown_;
  QTimer blink_;
  bool dot_shown_ = true;
  bool stacked_ = false;  // placed under the open find bar
};

}  // namespace korvane::terminal
