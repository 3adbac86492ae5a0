/*
 * Describes one row per default shortcut, gathered under four groups in a fixed order. Rows carry
 * callbacks instead of finished widgets: they make and refresh the control through the panel's
 * shared editor, tell whether the store has an entry, and remove it. These callbacks can run after
 * the build has returned, so they hold the store and the editor weakly.
 */
#include "app/shortcuts/shortcut_support.h"
#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings_panel/pages.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/shortcuts_editor.h"

namespace korvane::settings_panel {

// Made on first request and owned by the panel, so the rows share one recording state.
ShortcutsEditor* SettingsPanel::shortcuts_editor() {
  if (!shortcuts_editor_) shortcuts_editor_ = new ShortcutsEditor(settings_store_, this);
  return shortcuts_editor_;
}

Groups build_shortcuts_page(SettingsPanel& panel, const settings::AppContext*) {
  namespace sc = app::shortcuts;
  const auto& store = panel.settings_store();
  const settings::Shortcuts stored = settings::settings_snapshot(*store)->shortcuts;
  QPointer<ShortcutsEditor> editor = panel.shortcuts_editor();
  const StoreRef weak = store;
  Groups groups;
  for (const auto group :
       {sc::ShortcutGroup::General, sc::ShortcutGroup::Tabs, sc::ShortcutGroup::Terminal, sc::ShortcutGroup::Editor}) {
    SettingGroup section{sc::shortcut_group_label(group), {}, {}};
    for (const sc::DefaultShortcut& shortcut : sc::default_shortcuts()) {
      if (shortcut.group != group) continue;
      const auto keystroke = sc::effective_shortcut_keystroke(stored, shortcut);
      SettingElement control;
      // Captures the shortcut by reference, so the table behind default_shortcuts() must outlive
      // the rows.
      control.make = [editor, &shortcut]() -> QWidget* { return editor ? editor->make_control(shortcut) : nullptr; };
      control.refresh = [](QWidget* shown) { ShortcutsEditor::refresh_control(shown); };
      control.own_reset = true;
      const std::string id(shortcut.id);
      section.rows.push_back(
          {"shortcut-" + id,
           sc::shortcut_label(shortcut),
           sc::goes_to_shell_in_terminal(shortcut, keystroke) ? i18n::localize("settings.shortcuts.left_to_the_shell")
                                                              : QString(),
           {},
           std::move(control),
           [weak, id] {
             // Asks whether an entry exists, not what it holds, so a disabled shortcut counts as
             // changed too.
             auto alive = weak.lock();
             return alive && settings::find_shortcut(settings::settings_snapshot(*alive)->shortcuts, id) != nullptr;
           },
           [editor, &shortcut] {
             if (editor) editor->restore_default(shortcut);
           }});
    }
    groups.push_back(std::move(section));
  }
  return groups;
}

}  // namespace korvane::settings_panel
