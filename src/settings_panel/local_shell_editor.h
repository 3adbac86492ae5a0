#pragma once

// The editors of the two program settings: the local terminals' shell and the external
// editor. Each is a text input bound to its setting and a button that chooses a program
// file; the shell's input also offers the shells this computer has. The settings tab
// keeps one of each for its whole life and moves it into its row.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/store.h"

namespace korvane::shared {
class TextInput;
class Button;
}  // namespace korvane::shared

namespace korvane::settings_panel {

// A chosen program's path as a command line: quoted for a POSIX shell, invalid UTF-8
// replaced, so that splitting the line gives the path back as one word.
std::string program_path_command(const QString& path);

// Opens a non-blocking file dialog over `parent`; `chosen` runs with the picked file.
void choose_program_file(QWidget* parent, const QString& prompt, std::function<void(const QString&)> chosen);

struct ShellChoices {
  std::string default_shell;  // "bash"; empty when none is known
  std::vector<std::string> installed;
};

class LocalShellEditor : public QWidget {
 public:
  // Starts the detection of the installed shells on the background executor.
  LocalShellEditor(std::shared_ptr<settings::SettingsStore> store, QWidget* parent = nullptr);

  // Puts the value into the input and stores it (none: the automatic choice).
  void set_shell(std::optional<std::string> value);
  // "Automatic (bash)", or "Automatic" until the detection has finished.
  QString automatic_label() const;
  // Translates the placeholder again (after a change of language).
  void refresh_texts();
  // Builds the menu of shells below the input's button.
  void open_menu();
  // Keeps the menu's button at the input's end, the text clear of it.
  void place_menu_button();

 private:
  friend struct LocalShellEditorWatch;  // the tests' look at its field and the shells offered (testing/)
  std::weak_ptr<settings::SettingsStore> store_;
  shared::TextInput* input_;
  shared::Button* browse_;
  shared::Button* menu_button_ = nullptr;
  std::optional<ShellChoices> choices_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace korvane::settings_panel
