#pragma once

// The Keyboard shortcuts page's editor: per shortcut the keystroke as key caps (a click
// records a new one), Disable or Enable, and Restore default. While a row records, an
// application filter installed after the key dispatcher (so it runs first) takes every
// key press and shortcut override that reaches the recorder, so no binding fires; lone
// modifiers wait, Escape stops, refusals show as warnings, an accepted keystroke is
// stored and the recording ends. One per settings panel; UI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcuts/default_shortcuts.h"
#include "settings/store.h"
#include "ui/keymap/keystroke.h"

namespace korvane::settings_panel {

class ShortcutControl;
class Recorder;

class ShortcutsEditor : public QObject {
 public:
  ShortcutsEditor(std::shared_ptr<settings::SettingsStore> store, QObject* parent = nullptr);
  ~ShortcutsEditor() override;

  // The row control of one shortcut; it lives in the page that shows it.
  QWidget* make_control(const app::shortcuts::DefaultShortcut& shortcut);
  // Reads the store again into a control made here.
  static void refresh_control(QWidget* control);

  void start_recording(const app::shortcuts::DefaultShortcut& shortcut);
  void stop_recording();
  // What the recorder does with a key press; for tests also called directly.
  void handle_recorded_keystroke(const ui::Keystroke& keystroke);
  const app::shortcuts::DefaultShortcut* recording() const { return recording_; }

  // Disable (the entry becomes null) or, when disabled, Enable; and Restore default.
  void toggle_disabled(const app::shortcuts::DefaultShortcut& shortcut);
  void restore_default(const app::shortcuts::DefaultShortcut& shortcut);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ShortcutControl;
  friend class Recorder;
  void recorder_lost_focus(QWidget* recorder);
  void end_recording();
  void refresh_all();
  QWidget* recorder() const;

  std::weak_ptr<settings::SettingsStore> store_;
  const app::shortcuts::DefaultShortcut* recording_ = nullptr;
  QPointer<QWidget> restore_focus_;
  bool filtering_ = false;
  std::vector<QPointer<ShortcutControl>> controls_;
};

}  // namespace korvane::settings_panel
