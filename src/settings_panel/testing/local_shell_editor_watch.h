#pragma once

// A local shell setting's field and the shells it found to offer: a test checks the choices and
// what a pick keeps.

#include <optional>

#include "settings_panel/local_shell_editor.h"

namespace korvane::settings_panel {

struct LocalShellEditorWatch {
  static const std::optional<ShellChoices>& choices(const LocalShellEditor& editor) { return editor.choices_; }
  static shared::TextInput* input(const LocalShellEditor& editor) { return editor.input_; }
};

namespace testing {

inline const std::optional<ShellChoices>& choices(const LocalShellEditor& editor) {
  return LocalShellEditorWatch::choices(editor);
}

inline shared::TextInput* input(const LocalShellEditor& editor) {
  return LocalShellEditorWatch::input(editor);
}

}  // namespace testing
}  // namespace korvane::settings_panel
