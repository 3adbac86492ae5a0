#pragma once

// For tests of the action routes: whether some listener on the path listens for a name,
// taking it or not, and a fresh start without the application-wide handlers.

#include <string_view>

#include "ui/keymap/action_dispatch.h"

class QWidget;

namespace korvane::ui {

struct AppActionsWatch {
  static void clear() { AppActions::handlers().clear(); }
};

namespace testing {

inline bool has_handler(const QWidget* focused, std::string_view name) {
  return find_action_handler(focused, name, nullptr) != nullptr;
}

inline void clear_app_actions() {
  AppActionsWatch::clear();
}

}  // namespace testing
}  // namespace korvane::ui
