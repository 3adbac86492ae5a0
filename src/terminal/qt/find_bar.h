#pragma once

// The terminal's find bar: the query field ("terminal-find"), the match counter and the
// previous, next and close buttons. It holds no find logic: the view runs the query 80 ms
// after the last change and steps through the matches.

#include <QFrame>
#include <cstddef>
#include <functional>
#include <optional>

class QLabel;

namespace korvane::shared {
class TextInput;
class IconButton;
}  // namespace korvane::shared

namespace korvane::terminal {

// "No results", "3/17", "1 match", "5 matches".
QString find_count_text(std::optional<std::size_t> current, std::size_t count);

class FindBar : public QFrame {
 public:
  explicit FindBar(QWidget* parent);

  shared::TextInput* input() const { return input_; }
  // No status: no counter, and previous and next are disabled.
  void set_status(std::optional<std::pair<std::optional<std::size_t>, std::size_t>> status);
  void retranslate();

  std::function<void()> on_text_changed;
  std::function<void(bool next)> on_step;
  std::function<void()> on_close;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  shared::TextInput* input_;
  QLabel* count_;
  shared::IconButton* previous_;
  shared::IconButton* next_;
  shared::IconButton* close_;
};

}  // namespace korvane::terminal
