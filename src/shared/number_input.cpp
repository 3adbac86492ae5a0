#include "shared/number_input.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "shared/kit_style.h"
#include "shared/wheel_focus.h"
#include "ui/element_id.h"

namespace korvane::shared {

NumberInput::NumberInput(std::string_view element_id, double minimum, double maximum, double step, QWidget* parent)
    : QDoubleSpinBox(parent) {
  install_kit();
  ui::set_element_id(this, element_id);
  setProperty("kitInput", true);
  // A fractional step still shows hundredths: a stored 1.54 beside steps of 0.1 is not
  // drawn, and on the next step stored, as 1.5.
  const int places = decimals_for(step);
  setDecimals(places == 0 ? 0 : std::max(places, 2));
  setRange(minimum, maximum);
  setSingleStep(step);
  setKeyboardTracking(false);
  // The base style's arrows do not take the kit's colours; Up, Down and the wheel step.
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setAccelerated(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (!setting_ && on_change_) on_change_(value);
  });
}

int NumberInput::decimals_for(double step) {
  int places = 0;
  while (places < 6 && std::abs(step * std::pow(10.0, places) - std::round(step * std::pow(10.0, places))) > 1e-9)
    ++places;
  return places;
}

QSize NumberInput::sizeHint() const {
  QSize size = QDoubleSpinBox::sizeHint();
  // The widest text has every decimal, which the shortest form of the bounds lacks.
  const QString widest = QDoubleSpinBox::textFromValue(maximum());
  return size.expandedTo(QSize(fontMetrics().horizontalAdvance(widest) + kit_style().px(1.5), 0));
}

QString NumberInput::textFromValue(double value) const {
  QString text = QDoubleSpinBox::textFromValue(value);
  const QString point = locale().decimalPoint();
  if (decimals() == 0 || !text.contains(point)) return text;
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(point)) text.chop(point.size());
  return text;
}

void NumberInput::set_number(double value) {
  setting_ = true;
  setValue(value);
  setting_ = false;
}

void NumberInput::on_change(std::function<void(double)> handler) {
  on_change_ = std::move(handler);
}

bool NumberInput::event(QEvent* event) {
  if (polish_waits(this, event)) return true;
  if (leaves_wheel_to_parent(*this, event)) return false;
  return QDoubleSpinBox::event(event);
}

}  // namespace korvane::shared
