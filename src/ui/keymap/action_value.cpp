/*
 * Default construction wraps a NoAction, so name() and type() have a payload to ask.
 */
#include "ui/keymap/action_value.h"

namespace korvane::ui {

ActionValue::ActionValue() : ActionValue(NoAction{}) {}

}  // namespace korvane::ui
