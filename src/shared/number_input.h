#pragma once

// A number typed or stepped within a range. A change is told when the number is taken:
// at once for a step (Up, Down, Page Up, Page Down, the wheel), and for typed
// digits when the field is left or Enter is pressed, so a value being typed is not
// clamped under the user's fingers.

#include <QDoubleSpinBox>
#include <functional>
#include <string_view>

namespace korvane::shared {

class NumberInput : public QDoubleSpinBox {
 public:
  NumberInput(std::string_view element_id, double minimum, double maximum, double step, QWidget* parent = nullptr);

  // Shows `value` (held to the range) without telling the change handler.
  void set_number(double value);
  void on_change(std::function<void(double)> handler);
  // Decimals enough for the step: none for whole steps, two for 0.01.
  static int decimals_for(double step);
  // The shortest decimal: 1.5, 1.54, 2.
  QString textFromValue(double value) const override;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void(double)> on_change_;
  bool setting_ = false;
};

}  // namespace korvane::shared
