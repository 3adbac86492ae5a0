#pragma once

// The external editor's command: the twin of the local shell editor without the menu of
// installed programs.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "settings/store.h"

namespace korvane::shared {
class TextInput;
class Button;
}  // namespace korvane::shared

namespace korvane::settings_panel {

class ExternalEditorEditor : public QWidget {
 public:
  ExternalEditorEditor(std::shared_ptr<settings::SettingsStore> store, QWidget* parent = nullptr);

  // Puts the value into the input and stores it (none: no external editor).
  void set_command(std::optional<std::string> value);
  void refresh_texts();

 private:
  friend struct ExternalEditorEditorWatch;  // the tests' look at its field (testing/)
  std::weak_ptr<settings::SettingsStore> store_;
  shared::TextInput* input_;
  shared::Button* browse_;
};

}  // namespace korvane::settings_panel
