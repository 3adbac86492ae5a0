#pragma once

#include <functional>

#include "app/actions/action.h"
#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/action_value.h"

class QObject;
class QWidget;

namespace korvane::app {

using AppActionHandler = std::function<void(const Action&)>;

inline ui::ActionValue action_value(ActionId id) {
  return ui::ActionValue(make_action(id));
}
inline ui::ActionValue action_value(ActionId id, Payload payload) {
  return ui::ActionValue(make_action(id, std::move(payload)));
}

// The program's action carried by `value`, or null for an action of the framework.
inline const Action* as_action(const ui::ActionValue& value) {
  return value.get<Action>();
}

// A view listens for one of the program's actions.
void on_action(QObject* view, ActionId id, AppActionHandler handler);
// An application-wide handler of one of the program's actions.
void on_app_action(ActionId id, AppActionHandler handler);

// Dispatches from the focused widget of the active window, else to the application.
bool dispatch(ActionId id);

}  // namespace korvane::app
