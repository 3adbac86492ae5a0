#pragma once

// A keystroke drawn as key caps ("Ctrl" "+" "Shift" "+" "N") inside a button; without caps
// the button shows its fallback text. The accessible name is the caps joined by "+".

#include <QPushButton>
#include <string_view>
#include <vector>

namespace korvane::shared {

class KeyCapsButton : public QPushButton {
 public:
  KeyCapsButton(std::string_view element_id, QWidget* parent = nullptr);

  void set_caps(std::vector<QString> caps, const QString& fallback);
  const std::vector<QString>& caps() const { return caps_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<QString> caps_;
  QString fallback_;
};

}  // namespace korvane::shared
