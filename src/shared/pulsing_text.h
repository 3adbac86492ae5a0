#pragma once

// A line of text that pulses while something is under way ("Thinking…"): its ink fades
// between full and a third and back, once every 1.4 s, only while it is shown.

#include <QLabel>
#include <string_view>

class QPropertyAnimation;

namespace korvane::shared {

class PulsingText : public QLabel {
 public:
  PulsingText(std::string_view element_id, const QString& text, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPropertyAnimation* pulse_;
};

}  // namespace korvane::shared
