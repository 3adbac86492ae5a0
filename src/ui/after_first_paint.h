#pragma once

// Work that need not stand in a window's first frame: it runs once the window has been
// painted, so that what the user sees first does not wait for it.

#include <functional>

class QWidget;

namespace korvane::ui {

// Runs `then` once, on the turn of the event loop after `window` (a top-level widget) is
// first painted. Nothing runs when `window` is gone by then.
void after_first_paint(QWidget* window, std::function<void()> then);

}  // namespace korvane::ui
