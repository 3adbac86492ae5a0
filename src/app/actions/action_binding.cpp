/*
 * Connects handlers that take the program's Action to the framework's dispatcher, which is given
 * an action's full name and hands back a ui::ActionValue; adapt unwraps that value before the
 * handler runs.
 */
#include "app/actions/action_binding.h"

namespace korvane::app {
namespace {

ui::ActionHandler adapt(AppActionHandler handler) {
  return [handler = std::move(handler)](const ui::ActionValue& value) {
    // A value that holds no Action yields null, and the handler is not called.
    if (const auto* action = as_action(value)) handler(*action);
  };
}

}  // namespace

void on_action(QObject* view, ActionId id, AppActionHandler handler) {
  ui::on_action(view, full_name(id), adapt(std::move(handler)));
}

void on_app_action(ActionId id, AppActionHandler handler) {
  ui::on_app_action(full_name(id), adapt(std::move(handler)));
}

bool dispatch(ActionId id) {
  return ui::dispatch_to_focus(action_value(id));
}

}  // namespace korvane::app
