#pragma once

#include <vector>

#include "ui/keymap/keymap.h"

namespace korvane::ui {

// Key contexts that the kit gives its text widgets by themselves: every editable text
// field is a "TextInput", a multi-line one a "TextArea" as well.
inline constexpr char kTextInputContext[] = "TextInput";
inline constexpr char kTextAreaContext[] = "TextArea";

// The kit's own bindings: the keys that text widgets edit with are freed there, so that
// no binding of an enclosing view takes them (Backspace in a path field stays Backspace).
std::vector<KeyBinding> component_kit_key_bindings();

// Installs the key dispatcher and binds the kit's bindings. Once; later calls do nothing.
void init_component_kit();

}  // namespace korvane::ui
