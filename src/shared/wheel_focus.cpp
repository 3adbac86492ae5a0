/*
 * Tests a wheel event against keyboard focus, consulted before a control handles it.
 */
#include "shared/wheel_focus.h"

namespace korvane::shared {

bool leaves_wheel_to_parent(const QWidget& control, QEvent* event) {
  if (event->type() != QEvent::Wheel || control.hasFocus()) return false;
  event->ignore();
  return true;
}

}  // namespace korvane::shared
