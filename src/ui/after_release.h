#pragma once

// Work that must wait until the pointer lets go: what would take the focus from a pressed
// widget (a button forgets a press that loses the focus) runs once no mouse button is held.

#include <functional>

class QObject;

namespace korvane::ui {

// Runs `then` once, after the release that leaves no mouse button held has been handled
// by its widget; at once (on the next turn of the event loop) when none is held now.
// Nothing runs when `context` is gone by then.
void after_mouse_release(QObject* context, std::function<void()> then);

}  // namespace korvane::ui
