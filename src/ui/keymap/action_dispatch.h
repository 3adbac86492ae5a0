#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ui/keymap/action_value.h"

class QObject;
class QWidget;

namespace korvane::ui {

using ActionHandler = std::function<void(const ActionValue&)>;
// Whether a listener takes the action now. One that declines lets the action go on to the
// listeners farther out, and a key bound to it on to the focused widget.
using ActionGuard = std::function<bool(const ActionValue&)>;

// A view listens for one action type (by full name); the listener lives as long as the
// view. A later listener of the same view for the same name replaces the earlier one.
// Without a guard the listener takes every action of its type.
void on_action(QObject* view, std::string_view name, ActionHandler handler, ActionGuard takes = {});

// An application-wide handler: runs when no view on the focus path handles the action.
void on_app_action(std::string_view name, ActionHandler handler);

// The application-wide handlers, by action name: the program sets them once at start.
class AppActions {
 public:
  static void set(std::string_view name, ActionHandler handler);
  static const ActionHandler* find(std::string_view name);

 private:
  friend struct AppActionsWatch;  // the tests' fresh start (testing/)
  static std::map<std::string, ActionHandler, std::less<>>& handlers();
};

// Hands `action` to the first listener from `focused` up through its ancestors that takes
// it, then to the application's handler. False when nobody handled it (the action is
// dropped).
bool dispatch_action(QWidget* focused, const ActionValue& action);

// The first listener from `focused` up through its ancestors for the name, else the
// application's handler; with an action, the first that takes it. Null when none.
const ActionHandler* find_action_handler(const QWidget* focused, std::string_view name, const ActionValue* action);
// Whether dispatch_action would find a listener that takes the action now.
bool has_taker(const QWidget* focused, const ActionValue& action);

// Dispatches from the focused widget of the active window, or to the application.
bool dispatch_to_focus(const ActionValue& action);

}  // namespace korvane::ui
