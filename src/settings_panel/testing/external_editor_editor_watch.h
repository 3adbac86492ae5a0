#pragma once

// An external editor setting's field: a test types a command and checks what is kept.

#include "settings_panel/external_editor_editor.h"

namespace korvane::settings_panel {

struct ExternalEditorEditorWatch {
  static shared::TextInput* input(const ExternalEditorEditor& editor) { return editor.input_; }
};

namespace testing {

inline shared::TextInput* input(const ExternalEditorEditor& editor) {
  return ExternalEditorEditorWatch::input(editor);
}

}  // namespace testing
}  // namespace korvane::settings_panel
