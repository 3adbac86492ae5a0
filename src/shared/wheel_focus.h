#pragma once

// A control that holds a value (a select, a number, a slider) takes the wheel only while it
// has the keyboard focus. A wheel turned over it otherwise is meant for the page around it:
// it scrolls that page and changes, and saves, nothing.

#include <QEvent>
#include <QWidget>

namespace korvane::shared {

// For a control's `event`: true when `event` is a wheel the control must leave to its
// parent; the event is then marked ignored, so that it travels on to the parent.
bool leaves_wheel_to_parent(const QWidget& control, QEvent* event);

}  // namespace korvane::shared
