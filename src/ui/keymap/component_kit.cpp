/*
 * Binds each editing key to the no-op action in the text contexts and adds these bindings to the
 * application keymap on the first call.
 */
#include "ui/keymap/component_kit.h"

#include "ui/keymap/key_dispatcher.h"

namespace korvane::ui {
namespace {

// These cover multi-line fields too, since such a field carries both contexts.
constexpr const char* kTextInputKeys[] = {
    "space",        "backspace",       "delete",           "left",           "right",        "home",
    "end",          "shift-left",      "shift-right",      "shift-home",     "shift-end",    "ctrl-left",
    "ctrl-right",   "ctrl-shift-left", "ctrl-shift-right", "ctrl-backspace", "ctrl-delete",  "ctrl-a",
    "ctrl-c",       "ctrl-v",          "ctrl-x",           "ctrl-z",         "ctrl-shift-z", "ctrl-y",
    "shift-insert", "ctrl-insert",     "shift-delete",
};

// Freed in multi-line fields only: in a single-line field, Enter or Up can still run a binding of
// an enclosing view.
constexpr const char* kTextAreaKeys[] = {
    "up",
    "down",
    "pageup",
    "pagedown",
    "shift-up",
    "shift-down",
    "shift-pageup",
    "shift-pagedown",
    "enter",
    "ctrl-home",
    "ctrl-end",
    "ctrl-shift-home",
    "ctrl-shift-end",
};

}  // namespace

std::vector<KeyBinding> component_kit_key_bindings() {
  std::vector<KeyBinding> result;
  for (const char* keys : kTextInputKeys)
    if (auto b = make_key_binding(keys, ActionValue{}, kTextInputContext)) result.push_back(std::move(*b));
  for (const char* keys : kTextAreaKeys)
    if (auto b = make_key_binding(keys, ActionValue{}, kTextAreaContext)) result.push_back(std::move(*b));
  return result;
}

void init_component_kit() {
  static bool done = false;
  // Ahead of the guard on purpose: without an application object this installs nothing, so a later
  // call must be able to try again. The guard only keeps the bindings from being added twice.
  install_key_dispatcher();
  if (done) return;
  done = true;
  app_keymap().bind(component_kit_key_bindings());
}

}  // namespace korvane::ui
