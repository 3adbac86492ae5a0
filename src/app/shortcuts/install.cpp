/*
 * Turns the shortcut table and the user's overrides into the live keymap and one system-wide
 * hotkey, and handles Quit and ShowApp. Three lazily made statics carry the state: the kit's
 * bindings, the overrides installed last and the hotkey facility. init_shortcuts fills the first
 * two, install_system_hotkey the third, and poll_hotkey_presses does nothing before that. Work
 * that touches a window is posted to the event loop and checks again there that the window still
 * exists.
 */
#include "app/shortcuts/install.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "app/shortcuts/default_key_bindings.h"
#include "app/system_hotkey/hotkey_facility.h"
#include "i18n/i18n.h"
#include "ui/keymap/component_kit.h"

namespace korvane::app::shortcuts {
namespace {

// Application-wide values, touched on the UI thread only.
struct SystemHotkey {
  std::unique_ptr<hotkey::HotkeyFacility> facility;
  // Empty while nothing is held. The brief registration made by a probe is not recorded here.
  std::optional<hotkey::Hotkey> registered;
};

// Empty means not captured yet, which differs from a kit that bound nothing.
std::optional<std::vector<ui::KeyBinding>>& base_key_bindings() {
  static std::optional<std::vector<ui::KeyBinding>> value;
  return value;
}

// Empty until the first install, so installing {} at start-up does not count as a repeat.
std::optional<ShortcutOverrides>& installed_shortcuts() {
  static std::optional<ShortcutOverrides> value;
  return value;
}

std::optional<SystemHotkey>& system_hotkey() {
  static std::optional<SystemHotkey> value;
  return value;
}

const DefaultShortcut& show_hide_row() {
  return *find_shortcut("show-hide-app");
}

// Takes the source by value, so append(main, shell_passthrough_bindings(main)) has finished
// reading main before main grows.
void append(std::vector<ui::KeyBinding>& to, std::vector<ui::KeyBinding> from) {
  for (auto& b : from) to.push_back(std::move(b));
}

}  // namespace

void init_shortcuts() {
  ui::init_component_kit();
  // Whatever the keymap holds at this point belongs to the widget kit; every rebuild puts
  // it back first, before the program's own bindings.
  if (!base_key_bindings()) base_key_bindings() = ui::app_keymap().bindings();
  const std::string locale(i18n::current_locale());
  i18n::set_locale(locale);
  install_key_bindings({});
  on_app_action(ActionId::Quit, [](const Action&) { on_quit(); });
  on_app_action(ActionId::ShowApp, [](const Action&) { on_show_app(); });
}

// Builds the full list before clearing the keymap. Window-wide rows come first because the
// passthrough is derived from them; context rows follow, so a terminal shortcut on the same key is
// bound after the no-op.
void install_key_bindings(const ShortcutOverrides& overrides) {
  if (installed_shortcuts() && *installed_shortcuts() == overrides) return;
  const auto base = base_key_bindings().value_or(std::vector<ui::KeyBinding>{});
  std::vector<ui::KeyBinding> main;
  for (const auto& row : default_shortcuts())
    if (row.contexts.empty()) append(main, shortcut_key_bindings(row, overrides));
  append(main, dock_zoom_binding());
  // With new-host moved to ctrl-n, this adds a "Terminal" no-op for ctrl-n.
  append(main, shell_passthrough_bindings(main));
  for (const auto& row : default_shortcuts())
    if (!row.contexts.empty()) append(main, shortcut_key_bindings(row, overrides));
  append(main, default_key_bindings());

  auto& keymap = ui::app_keymap();
  keymap.clear();
  keymap.bind(base);
  keymap.bind(main);

  const auto hotkey = effective_shortcut_keystroke(overrides, show_hide_row());
  set_system_hotkey(hotkey ? std::optional<std::string_view>(*hotkey) : std::nullopt);
  installed_shortcuts() = overrides;
}

void install_system_hotkey() {
  auto facility = hotkey::HotkeyFacility::start();
  if (!facility) return;
  system_hotkey() = SystemHotkey{std::move(*facility), std::nullopt};
  std::optional<std::string> keystroke;
  // init_shortcuts ran before the facility existed, so its hotkey request was dropped; it is made
  // again here.
  if (installed_shortcuts()) keystroke = effective_shortcut_keystroke(*installed_shortcuts(), show_hide_row());
  set_system_hotkey(keystroke ? std::optional<std::string_view>(*keystroke) : std::nullopt);
}

void set_system_hotkey(std::optional<std::string_view> keystroke) {
  auto& state = system_hotkey();
  if (!state) return;
  // A keystroke that does not parse counts as none, and so releases the current hotkey.
  const auto wanted = keystroke ? hotkey_from_keystroke(*keystroke) : std::nullopt;
  if (state->registered) {
    if (wanted == state->registered) return;
    // Cleared before the new attempt: if that is refused, nothing is recorded as held.
    state->facility->unregister_hotkey(*std::exchange(state->registered, std::nullopt));
  }
  if (!wanted) return;
  if (state->facility->register_hotkey(*wanted)) state->registered = wanted;
}

bool probe_global_hotkey(std::string_view keystroke) {
  auto& state = system_hotkey();
  const auto wanted = hotkey_from_keystroke(keystroke);
  if (!state || !wanted) return false;
  // Must precede the trial below, whose unregister would release the hotkey in force.
  if (wanted == state->registered) return true;
  if (!state->facility->register_hotkey(*wanted)) return false;
  state->facility->unregister_hotkey(*wanted);
  return true;
}

std::optional<hotkey::Hotkey> hotkey_from_keystroke(std::string_view keystroke) {
  const auto stroke = ui::parse_keystroke(keystroke);
  if (!stroke) return std::nullopt;
  std::string text;
  if (stroke->ctrl) text += "ctrl+";
  if (stroke->alt) text += "alt+";
  if (stroke->shift) text += "shift+";
  if (stroke->platform) text += "super+";
  text += stroke->key;
  return hotkey::parse_hotkey(text);
}

void poll_hotkey_presses(QWidget* window) {
  auto& state = system_hotkey();
  if (!state) return;
  QPointer<QWidget> target(window);
  // Runs on the hotkey thread, so it only queues a call to the application object's thread.
  state->facility->set_on_press([target] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target] {
          // Looked up again, since the state may have changed between posting and running.
          auto& held = system_hotkey();
          if (!held || !target) return;
          // Presses that piled up before this wake count once: a key held or struck twice
          // while the loop was busy must not flash the window away and back.
          if (!held->facility->take_presses().empty()) toggle_window(target.data());
        },
        Qt::QueuedConnection);
  });
}

std::vector<ui::KeyBinding> dock_zoom_binding() {
  std::vector<ui::KeyBinding> result;
  if (auto b = ui::make_key_binding("shift-escape", ui::ActionValue(ui::ToggleDockZoom{}))) result.push_back(*b);
  return result;
}

std::vector<ui::KeyBinding> reserved_key_bindings() {
  auto result = base_key_bindings().value_or(std::vector<ui::KeyBinding>{});
  append(result, dock_zoom_binding());
  return result;
}

std::vector<ui::KeyBinding> shell_passthrough_bindings(const std::vector<ui::KeyBinding>& bindings) {
  std::vector<ui::KeyBinding> result;
  for (const auto& binding : bindings) {
    if (!is_shell_control_letter(binding.keystroke)) continue;
    if (auto b = ui::make_key_binding(ui::keystroke_text(binding.keystroke), ui::ActionValue{}, "Terminal"))
      result.push_back(std::move(*b));
  }
  return result;
}

void on_quit() {
  if (!close_guard()) {
    quit_application();
    return;
  }
  QPointer<QWidget> window = main_window();
  // Run this after the current update, so that the guard's question shows in a settled
  // window.
  QTimer::singleShot(0, [window] {
    // Read again, as the guard may be gone by now. A guard returning true takes the quit over;
    // false, or a missing guard or window, quits.
    const auto* guard = close_guard();
    if (!window || !guard || !(*guard)(window.data())) quit_application();
  });
}

void on_show_app() {
  QPointer<QWidget> window = main_window();
  if (!window) return;
  QTimer::singleShot(0, [window] {
    if (window) bring_window_forward(window.data());
  });
}

}  // namespace korvane::app::shortcuts
