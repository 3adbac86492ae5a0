#include "app/shortcuts/shortcut_support.h"

#include <QStringList>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "app/shortcuts/default_key_bindings.h"
#include "i18n/i18n.h"

namespace korvane::app::shortcuts {
namespace {

// A decimal number of digits only; leading zeros allowed. None beyond `limit`.
std::optional<unsigned> read_decimal(std::string_view text, unsigned limit) {
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

bool command_modifier(const ui::Keystroke& k) {
  return k.ctrl || k.alt || k.platform;
}

bool is_function_key(std::string_view key) {
  if (!key.starts_with('f')) return false;
  const auto n = read_decimal(key.substr(1), 12);
  return n && *n >= 1;
}

bool shift_navigation_key(const ui::Keystroke& k) {
  constexpr std::string_view kKeys[] = {"end", "home", "insert", "delete", "pageup", "pagedown"};
  return k.shift && std::find(std::begin(kKeys), std::end(kKeys), k.key) != std::end(kKeys);
}

bool shares_context(const DefaultShortcut& a, const DefaultShortcut& b) {
  for (auto ca : a.contexts)
    for (auto cb : b.contexts)
      if (ca == cb) return true;
  return false;
}

bool compared(const DefaultShortcut& a, const DefaultShortcut& b) {
  if (a.system_wide || b.system_wide) return true;
  if (a.contexts.empty() && b.contexts.empty()) return true;
  return shares_context(a, b);
}

bool any_equal(const std::vector<ExpandedKeystroke>& candidates, const ui::Keystroke& k) {
  return std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.keystroke == k; });
}

QString key_display_name(const std::string& key) {
  if (key.size() == 1) return QString::fromUtf8(key).toUpper();
  struct Name {
    std::string_view key, shown;
  };
  constexpr Name kNames[] = {{"up", "Up"},          {"down", "Down"},
                             {"left", "Left"},      {"right", "Right"},
                             {"pageup", "Page Up"}, {"pagedown", "Page Down"},
                             {"escape", "Esc"},     {"enter", "Enter"},
                             {"delete", "Delete"},  {"backspace", "Backspace"},
                             {"ctrl", "Ctrl"},      {"alt", "Alt"},
                             {"shift", "Shift"},    {"cmd", "Win"}};
  for (const auto& n : kNames)
    if (n.key == key) return QString::fromUtf8(n.shown);
  QString shown = QString::fromUtf8(key);
  if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
  return shown;
}

}  // namespace

std::optional<std::string> effective_shortcut_keystroke(const ShortcutOverrides& overrides,
                                                        const DefaultShortcut& shortcut) {
  for (const auto& [id, value] : overrides)
    if (id == shortcut.id) return value;
  if (shortcut.keystroke.empty()) return std::nullopt;
  return std::string(shortcut.keystroke);
}

std::vector<ExpandedKeystroke> expand_shortcut_keystrokes(std::string_view text, bool digit) {
  auto stroke = ui::parse_keystroke(text);
  if (!stroke) return {};
  if (!digit) return {{*stroke, 0}};
  std::vector<ExpandedKeystroke> result;
  for (std::uint8_t d = 1; d <= 9; ++d) {
    auto k = *stroke;
    k.key = std::string(1, static_cast<char>('0' + d));
    result.push_back({std::move(k), d});
  }
  return result;
}

std::vector<ui::KeyBinding> shortcut_key_bindings(const DefaultShortcut& shortcut, const ShortcutOverrides& overrides) {
  const auto text = effective_shortcut_keystroke(overrides, shortcut);
  if (!text || shortcut.system_wide) return {};
  std::vector<std::optional<std::string_view>> contexts;
  if (shortcut.contexts.empty()) contexts.push_back(std::nullopt);
  for (auto c : shortcut.contexts) contexts.push_back(c);
  const auto expanded = expand_shortcut_keystrokes(*text, shortcut.digit);
  std::vector<ui::KeyBinding> result;
  for (const auto& context : contexts) {
    for (const auto& entry : expanded) {
      auto binding = ui::make_key_binding(ui::keystroke_text(entry.keystroke),
                                          ui::ActionValue(shortcut.build(entry.digit)), context);
      if (binding) result.push_back(std::move(*binding));
    }
  }
  return result;
}

std::vector<QString> keystroke_label(std::string_view text, bool digit) {
  auto stroke = ui::parse_keystroke(text);
  if (!stroke) return {};
  std::vector<QString> caps;
  if (stroke->ctrl) caps.emplace_back("Ctrl");
  if (stroke->alt) caps.emplace_back("Alt");
  if (stroke->shift) caps.emplace_back("Shift");
  if (stroke->platform) caps.emplace_back("Win");
  caps.push_back(digit ? QStringLiteral("1…9") : key_display_name(stroke->key));
  return caps;
}

QString tooltip_with_binding(const QString& text, const ui::ActionValue& action,
                             std::optional<std::string_view> context) {
  std::optional<ui::ContextPredicate> wanted;
  if (context) {
    wanted = ui::parse_context_predicate(*context);
    if (!wanted) return text;
  }
  // The contexts from the inner one outwards, as the keymap reads them for a focused element.
  std::vector<std::string> chain;
  if (wanted) {
    chain.push_back(wanted->inner);
    if (!wanted->outer.empty()) chain.push_back(wanted->outer);
  }
  const ui::Keymap& keymap = ui::app_keymap();
  const ui::KeyBinding* shown = nullptr;
  for (const auto& binding : keymap.bindings()) {
    if (binding.context != wanted || !(binding.action == action)) continue;
    // Where a later binding took this keystroke over, it no longer runs this shortcut in
    // that context.
    if (keymap.resolve(binding.keystroke, chain) == &binding) shown = &binding;
  }
  if (!shown) return text;
  const auto caps = keystroke_label(ui::keystroke_text(shown->keystroke), false);
  QStringList parts(caps.begin(), caps.end());
  return text + QStringLiteral(" (") + parts.join(QLatin1Char('+')) + QLatin1Char(')');
}

QString shortcut_group_label(ShortcutGroup group) {
  switch (group) {
    case ShortcutGroup::General: return i18n::localize("app.shortcut_group.general");
    case ShortcutGroup::Tabs: return i18n::localize("app.shortcut_group.tabs");
    case ShortcutGroup::Terminal: return i18n::localize("app.shortcut_group.terminal");
    case ShortcutGroup::Editor: return i18n::localize("app.shortcut_group.editor");
  }
  return {};
}

QString shortcut_label(const DefaultShortcut& shortcut) {
  return i18n::localize(shortcut.label_key);
}

std::expected<std::string, ShortcutRefusal> check_recorded_keystroke(const DefaultShortcut& shortcut,
                                                                     const ui::Keystroke& pressed,
                                                                     const ShortcutOverrides& overrides,
                                                                     const std::vector<ui::KeyBinding>& reserved) {
  using Kind = ShortcutRefusal::Kind;
  auto stroke = pressed;
  if (shortcut.digit) {
    std::string_view key = stroke.key;
    if (key.starts_with('+')) key.remove_prefix(1);
    const auto n = read_decimal(key, 9);
    if (!n || *n < 1 || !command_modifier(stroke)) return std::unexpected(ShortcutRefusal{Kind::NeedsDigit, {}});
    stroke.key = "1";
  } else if (!command_modifier(stroke) && !is_function_key(stroke.key) && !shift_navigation_key(stroke)) {
    return std::unexpected(ShortcutRefusal{Kind::NeedsModifier, {}});
  }

  const auto text = ui::keystroke_text(stroke);
  const auto candidates = expand_shortcut_keystrokes(text, shortcut.digit);

  for (const auto& other : default_shortcuts()) {
    if (other.id == shortcut.id || !compared(shortcut, other)) continue;
    const auto theirs = effective_shortcut_keystroke(overrides, other);
    if (!theirs) continue;
    for (const auto& entry : expand_shortcut_keystrokes(*theirs, other.digit))
      if (any_equal(candidates, entry.keystroke))
        return std::unexpected(ShortcutRefusal{Kind::UsedBy, std::string(other.id)});
  }

  if (!shortcut.contexts.empty()) {
    const bool terminal =
        std::find(shortcut.contexts.begin(), shortcut.contexts.end(), "Terminal") != shortcut.contexts.end();
    if (terminal) {
      const ui::ActionValue own(shortcut.build(0));
      for (const auto& binding : terminal_key_bindings())
        if (binding.action != own && any_equal(candidates, binding.keystroke))
          return std::unexpected(ShortcutRefusal{Kind::Reserved, {}});
    }
  } else {
    for (const auto& binding : reserved)
      if (any_equal(candidates, binding.keystroke)) return std::unexpected(ShortcutRefusal{Kind::Reserved, {}});
  }
  return text;
}

QString shortcut_refusal_text(const ShortcutRefusal& refusal, const QString& keys) {
  using Kind = ShortcutRefusal::Kind;
  const auto keys_text = keys.toStdString();
  switch (refusal.kind) {
    case Kind::NeedsModifier: return i18n::localize("app.shortcut_refusal.needs_modifier");
    case Kind::NeedsDigit: return i18n::localize("app.shortcut_refusal.needs_digit");
    case Kind::UsedBy: {
      const auto* other = find_shortcut(refusal.used_by);
      const auto label = other ? shortcut_label(*other).toStdString() : std::string();
      return i18n::localize("app.shortcut_refusal.used_by", {{"keys", keys_text}, {"label", label}});
    }
    case Kind::Reserved: return i18n::localize("app.shortcut_refusal.reserved", {{"keys", keys_text}});
    case Kind::Unavailable: return i18n::localize("app.shortcut_refusal.unavailable", {{"keys", keys_text}});
  }
  return {};
}

bool is_shell_control_letter(const ui::Keystroke& k) {
  return k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z' && k.ctrl && !k.alt && !k.shift && !k.platform;
}

bool goes_to_shell_in_terminal(const DefaultShortcut& shortcut, std::optional<std::string_view> keystroke) {
  if (!shortcut.contexts.empty() || shortcut.system_wide || !keystroke) return false;
  const auto stroke = ui::parse_keystroke(*keystroke);
  return stroke && is_shell_control_letter(*stroke);
}

}  // namespace korvane::app::shortcuts
