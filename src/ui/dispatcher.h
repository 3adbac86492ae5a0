#pragma once

#include <functional>

namespace korvane::ui {

// Runs `task` on the UI thread's event loop, from any thread. Tasks posted from one
// thread run in the order posted. Dropped silently once the application is gone.
void post_to_ui(std::function<void()> task);

// Runs `task` on the UI thread after `delay_ms`.
void post_to_ui_after(int delay_ms, std::function<void()> task);

// True on the thread that runs the Qt event loop.
bool on_ui_thread();

}  // namespace korvane::ui
