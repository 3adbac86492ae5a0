#pragma once

#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shortcuts/default_shortcuts.h"
#include "ui/keymap/keymap.h"

namespace korvane::app::shortcuts {

// The settings record's "shortcuts" in key order: shortcut id to a keystroke text, or
// none when the user disabled the shortcut. An absent id keeps its default.
using ShortcutOverrides = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ExpandedKeystroke {
  ui::Keystroke keystroke;
  std::uint8_t digit = 0;  // 0, or 1..9 for a shortcut with the digit flag
  bool operator==(const ExpandedKeystroke&) const = default;
};

// The keystroke text in effect: the user's, else the default; none when disabled or empty.
std::optional<std::string> effective_shortcut_keystroke(const ShortcutOverrides& overrides,
                                                        const DefaultShortcut& shortcut);

// Reads a keystroke text into one entry (digit 0). With `digit` set it gives nine entries
// instead, the digits 1 to 9 each with the text's modifiers. Empty when the text cannot be
// read.
std::vector<ExpandedKeystroke> expand_shortcut_keystrokes(std::string_view text, bool digit);

// The bindings that make the shortcut work in the window: context by context, digit by
// digit. None for the system-wide shortcut or without a keystroke in effect.
std::vector<ui::KeyBinding> shortcut_key_bindings(const DefaultShortcut& shortcut, const ShortcutOverrides& overrides);

// "Ctrl", "Alt", "Shift", "Win", then the key's display name ("1…9" with the digit flag).
std::vector<QString> keystroke_label(std::string_view text, bool digit);

// "Refresh (Ctrl+R)": `text` with the keystroke that the application's keymap binds to
// `action` in the key context `context` ("RemoteFileList"; none: the whole window), when
// such a binding is in effect there; else `text` alone.
QString tooltip_with_binding(const QString& text, const ui::ActionValue& action,
                             std::optional<std::string_view> context = std::nullopt);

QString shortcut_group_label(ShortcutGroup group);
QString shortcut_label(const DefaultShortcut& shortcut);

struct ShortcutRefusal {
  enum class Kind : std::uint8_t { NeedsModifier, NeedsDigit, UsedBy, Reserved, Unavailable };
  Kind kind = Kind::NeedsModifier;
  std::string used_by;  // the other shortcut's id, for UsedBy
  bool operator==(const ShortcutRefusal&) const = default;
};

// Checks a keystroke that the user recorded for `shortcut`; gives the text to store.
std::expected<std::string, ShortcutRefusal> check_recorded_keystroke(const DefaultShortcut& shortcut,
                                                                     const ui::Keystroke& pressed,
                                                                     const ShortcutOverrides& overrides,
                                                                     const std::vector<ui::KeyBinding>& reserved);

// The message of a refusal; `keys` is the pressed keystroke as the user sees it.
QString shortcut_refusal_text(const ShortcutRefusal& refusal, const QString& keys);

// Whether the shortcuts page notes that a terminal sends this keystroke to the shell.
bool goes_to_shell_in_terminal(const DefaultShortcut& shortcut, std::optional<std::string_view> keystroke);

// A Ctrl+letter keystroke without Alt, Shift or the platform key: what a terminal sends
// on to the shell.
bool is_shell_control_letter(const ui::Keystroke& keystroke);

}  // namespace korvane::app::shortcuts
