#pragma once

// A test's own routine in place of the application's quit, which also starts afresh: the
// test sees the quit instead of ending its event loop.

#include <functional>
#include <utility>

#include "app/actions/close_guard.h"

namespace korvane::app {

inline void set_quit_routine(std::function<void()> routine) {
  quit_state().routine = std::move(routine);
  quit_state().requested = false;
}

}  // namespace korvane::app
