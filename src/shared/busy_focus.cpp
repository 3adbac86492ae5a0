#include "shared/busy_focus.h"

namespace korvane::shared {

void BusyFocus::hold(QWidget* window, const std::function<void()>& go_busy) {
  window_ = window;
  before_ = window ? window->focusWidget() : nullptr;
  // The keys wait on the window while the controls are disabled: the toolkit would hand a
  // disabled control's keys to the next field, and a scrolling form would scroll to it.
  QWidget* const before = before_.data();
  const bool parked = window && before && before != window;
  if (parked) window->setFocus(Qt::OtherFocusReason);
  go_busy();
  if (QWidget* const still = before_.data(); parked && still && still->isEnabled())
    still->setFocus(Qt::OtherFocusReason);
  during_ = window ? window->focusWidget() : nullptr;
}

// The window's focus widget is the one it gives the focus to when it is active again, so a
// question opened meanwhile (a host key to trust) leaves it as it was.
void BusyFocus::give_back() {
  QWidget* const window = window_.data();
  QWidget* const before = before_.data();
  QWidget* const during = during_.data();
  before_ = nullptr;
  during_ = nullptr;
  if (window && before && before->isEnabled() && window->focusWidget() == during)
    before->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvane::shared
