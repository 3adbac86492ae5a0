#include "app/shortcuts/shortcut_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "app/actions/action_binding.h"
#include "app/shortcuts/install.h"
#include "i18n/i18n.h"
#include "ui/keymap/keymap.h"

namespace korvane::app::shortcuts {
namespace {

const DefaultShortcut& row(std::string_view id) {
  const auto* r = find_shortcut(id);
  EXPECT_NE(r, nullptr) << id;
  return *r;
}

ui::Keystroke keys(const char* text) {
  return *ui::parse_keystroke(text);
}

TEST(DefaultShortcuts, RowsReadAndThoseOfEveryPlaceComeFirst) {
  const auto rows = default_shortcuts();
  ASSERT_FALSE(rows.empty());
  std::set<std::string_view> ids;
  bool in_contexts = false;
  for (const auto& r : rows) {
    ids.insert(r.id);
    if (!r.keystroke.empty()) {
      EXPECT_TRUE(ui::parse_keystroke(r.keystroke)) << r.id;
    }
    // The rows that work everywhere, then those of contexts.
    if (!r.contexts.empty()) in_contexts = true;
    EXPECT_EQ(r.contexts.empty(), !in_contexts) << r.id;
  }
  EXPECT_EQ(ids.size(), rows.size()) << "ids are unique";
  EXPECT_TRUE(in_contexts);
  EXPECT_TRUE(row("show-hide-app").system_wide);
  EXPECT_TRUE(row("switch-to-tab").digit);
}

TEST(ShortcutSupport, KeystrokeInEffectAndItsBindings) {
  const ShortcutOverrides overrides = {{"new-host", "ctrl-n"},
                                       {"terminal-copy", std::nullopt},
                                       {"show-hide-app", "ctrl-alt-k"},
                                       {"sync-browsing", "not a keystroke"}};
  struct Case {
    const char* id;
    std::optional<std::string> in_effect;
    std::vector<std::string> bindings;  // "keys@context"
  };
  const Case cases[] = {
      {"new-host", "ctrl-n", {"ctrl-n@"}},
      {"new-group", "ctrl-shift-g", {"ctrl-shift-g@"}},
      {"terminal-copy", std::nullopt, {}},
      {"maximize-window", std::nullopt, {}},
      {"show-hide-app", "ctrl-alt-k", {}},
      {"sync-browsing", "not a keystroke", {}},
      {"terminal-find", "ctrl-shift-f", {"ctrl-shift-f@Terminal", "ctrl-shift-f@TerminalFind"}},
      {"switch-to-tab",
       "alt-1",
       {"alt-1@", "alt-2@", "alt-3@", "alt-4@", "alt-5@", "alt-6@", "alt-7@", "alt-8@", "alt-9@"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto& r = row(c.id);
    EXPECT_EQ(effective_shortcut_keystroke(overrides, r), c.in_effect);
    std::vector<std::string> made;
    for (const auto& b : shortcut_key_bindings(r, overrides))
      made.push_back(ui::keystroke_text(b.keystroke) + "@" + (b.context ? ui::context_predicate_text(*b.context) : ""));
    EXPECT_EQ(made, c.bindings);
  }
  // Each digit's binding holds its own position.
  const auto tabs = shortcut_key_bindings(row("switch-to-tab"), {});
  ASSERT_EQ(tabs.size(), 9u);
  EXPECT_EQ(tabs[8].action, ui::ActionValue(make_action(ActionId::SwitchToTab, TabPosition{9})));
  EXPECT_NE(tabs[0].action, tabs[8].action);
}

TEST(ShortcutSupport, KeyCaps) {
  struct Case {
    const char* text;
    bool digit;
    std::vector<QString> caps;
  };
  const Case cases[] = {
      {"ctrl-shift-n", false, {"Ctrl", "Shift", "N"}},
      {"alt-1", true, {"Alt", "1…9"}},
      {"alt-7", true, {"Alt", "1…9"}},
      {"shift-pageup", false, {"Shift", "Page Up"}},
      {"fn-win-alt-ctrl-escape", false, {"Ctrl", "Alt", "Win", "Esc"}},
      {"ctrl-=", false, {"Ctrl", "="}},
      {"f3", false, {"F3"}},
      {"tab", false, {"Tab"}},
      {"home", false, {"Home"}},
      {"backspace", false, {"Backspace"}},
      {"cmd", false, {"Win"}},
      {"ctrl-", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(keystroke_label(c.text, c.digit), c.caps);
  }
}

TEST(ShortcutSupport, ChecksRecordedKeystrokes) {
  using Kind = ShortcutRefusal::Kind;
  const std::vector<ui::KeyBinding> reserved = dock_zoom_binding();
  struct Case {
    const char* shortcut;
    const char* pressed;
    ShortcutOverrides overrides;
    std::optional<std::string> stored;  // none: refused
    Kind refusal = Kind::NeedsModifier;
    std::string used_by = {};
  };
  const Case cases[] = {
      {"switch-to-tab", "alt-5", {}, "alt-1"},
      {"switch-to-tab", "5", {}, std::nullopt, Kind::NeedsDigit},
      {"switch-to-tab", "shift-5", {}, std::nullopt, Kind::NeedsDigit},
      {"switch-to-tab", "ctrl-0", {}, std::nullopt, Kind::NeedsDigit},
      {"switch-to-tab", "ctrl-+", {}, std::nullopt, Kind::NeedsDigit},
      {"new-host", "f5", {}, "f5"},
      {"new-host", "shift-f3", {}, "shift-f3"},
      {"new-host", "shift-pageup", {}, "shift-pageup"},
      {"new-host", "f13", {}, std::nullopt, Kind::NeedsModifier},
      {"new-host", "k", {}, std::nullopt, Kind::NeedsModifier},
      {"new-host", "shift-tab", {}, std::nullopt, Kind::NeedsModifier},
      {"new-host", "ctrl-shift-g", {}, std::nullopt, Kind::UsedBy, "new-group"},
      {"new-host", "ctrl-shift-g", {{"new-group", std::nullopt}}, "ctrl-shift-g"},
      {"new-host", "alt-4", {}, std::nullopt, Kind::UsedBy, "switch-to-tab"},
      {"zoom-in", "ctrl-=", {}, "ctrl-="},
      {"terminal-zoom-in", "ctrl-=", {}, "ctrl-="},
      {"terminal-zoom-in", "ctrl-0", {}, std::nullopt, Kind::UsedBy, "terminal-zoom-reset"},
      {"show-hide-app", "ctrl-shift-c", {}, std::nullopt, Kind::UsedBy, "terminal-copy"},
      {"show-hide-app", "ctrl-alt-k", {}, "ctrl-alt-k"},
      {"terminal-paste", "shift-insert", {}, "shift-insert"},
      {"terminal-copy", "shift-insert", {}, std::nullopt, Kind::Reserved},
      {"terminal-copy", "ctrl-insert", {}, std::nullopt, Kind::Reserved},
      {"editor-save", "shift-insert", {}, "shift-insert"},
      {"new-host", "ctrl-shift-escape", {}, "ctrl-shift-escape"},
      {"new-host", "shift-escape", {}, std::nullopt, Kind::NeedsModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shortcut) + " " + c.pressed);
    ASSERT_TRUE(ui::parse_keystroke(c.pressed));
    const auto result = check_recorded_keystroke(row(c.shortcut), keys(c.pressed), c.overrides, reserved);
    if (c.stored) {
      ASSERT_TRUE(result.has_value()) << static_cast<int>(result.error().kind);
      EXPECT_EQ(*result, *c.stored);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error(), (ShortcutRefusal{c.refusal, c.used_by}));
    }
  }
}

TEST(ShortcutSupport, DigitKeyNamesReadAsDecimals) {
  // Key names as a keyboard layout might report them, beyond the written form.
  struct Case {
    const char* key;
    bool passes;
  };
  const Case cases[] = {{"+05", true}, {"0009", true}, {"+", false}, {"-", false}, {"10", false}, {"++1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ui::Keystroke pressed{true, false, false, false, false, c.key};
    const auto result = check_recorded_keystroke(row("switch-to-tab"), pressed, {}, {});
    EXPECT_EQ(result.has_value(), c.passes);
    if (result) {
      EXPECT_EQ(*result, "ctrl-1");
    }
  }
}

TEST(ShortcutSupport, ReservedBindingsRefuseShortcutsWithoutContexts) {
  auto reserved = dock_zoom_binding();
  reserved.push_back(*ui::make_key_binding("ctrl-c", ui::ActionValue{}));
  const auto refused = check_recorded_keystroke(row("new-host"), keys("ctrl-c"), {}, reserved);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ShortcutRefusal::Kind::Reserved);
  // A shortcut with contexts is not held to the window-wide reserved keys.
  EXPECT_TRUE(check_recorded_keystroke(row("editor-save"), keys("ctrl-c"), {}, reserved).has_value());
}

TEST(ShortcutSupport, RefusalTextsFillKeysAndTheOtherLabel) {
  using Kind = ShortcutRefusal::Kind;
  using i18n::localize;
  const QString keys = "Ctrl+Shift+G";
  EXPECT_EQ(shortcut_refusal_text({Kind::NeedsModifier, {}}, keys), localize("app.shortcut_refusal.needs_modifier"));
  EXPECT_EQ(shortcut_refusal_text({Kind::NeedsDigit, {}}, keys), localize("app.shortcut_refusal.needs_digit"));
  const auto label = localize("app.shortcut.new_group").toStdString();
  EXPECT_EQ(shortcut_refusal_text({Kind::UsedBy, "new-group"}, keys),
            localize("app.shortcut_refusal.used_by", {{"keys", "Ctrl+Shift+G"}, {"label", label}}));
  EXPECT_EQ(shortcut_refusal_text({Kind::UsedBy, "no-such-row"}, keys),
            localize("app.shortcut_refusal.used_by", {{"keys", "Ctrl+Shift+G"}, {"label", ""}}));
  EXPECT_EQ(shortcut_refusal_text({Kind::Unavailable, {}}, keys),
            localize("app.shortcut_refusal.unavailable", {{"keys", "Ctrl+Shift+G"}}));
  EXPECT_EQ(shortcut_group_label(ShortcutGroup::Tabs), localize("app.shortcut_group.tabs"));
}

TEST(ShortcutSupport, ShellNoteForControlLetters) {
  struct Case {
    const char* id;
    std::optional<std::string_view> keystroke;
    bool note;
  };
  const Case cases[] = {
      {"new-host", "ctrl-j", true},       {"new-host", "fn-ctrl-j", true},   {"new-host", "ctrl-shift-j", false},
      {"new-host", "ctrl-1", false},      {"new-host", "alt-j", false},      {"show-hide-app", "ctrl-j", false},
      {"terminal-copy", "ctrl-j", false}, {"new-host", std::nullopt, false}, {"new-host", "ctrl-J", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::string(c.keystroke.value_or("-")));
    EXPECT_EQ(goes_to_shell_in_terminal(row(c.id), c.keystroke), c.note);
  }
}

TEST(ShortcutSupport, HotkeyFromKeystroke) {
  EXPECT_EQ(hotkey_from_keystroke("ctrl-shift-n"), hotkey::parse_hotkey("ctrl+shift+n"));
  EXPECT_EQ(hotkey_from_keystroke("alt-1"), hotkey::parse_hotkey("alt+1"));
  EXPECT_EQ(hotkey_from_keystroke("fn-win-f5"), hotkey::parse_hotkey("super+f5"));
  EXPECT_FALSE(hotkey_from_keystroke("ctrl-").has_value());
  EXPECT_FALSE(hotkey_from_keystroke("ctrl-volumeup").has_value());
}

TEST(ShortcutSupport, ShellPassthroughTakesSingleControlLetters) {
  std::vector<ui::KeyBinding> in;
  for (const char* k : {"ctrl-n", "ctrl-shift-n", "ctrl-1", "alt-n", "fn-ctrl-q", "ctrl-f5"})
    in.push_back(*ui::make_key_binding(k, ui::ActionValue(make_action(ActionId::NewHost))));
  std::vector<std::string> out;
  for (const auto& b : shell_passthrough_bindings(in)) {
    EXPECT_TRUE(ui::is_no_op(b.action));
    EXPECT_EQ(b.context, ui::parse_context_predicate("Terminal"));
    out.push_back(ui::keystroke_text(b.keystroke));
  }
  EXPECT_EQ(out, (std::vector<std::string>{"ctrl-n", "fn-ctrl-q"}));
}

// A tooltip names the keystroke that does the action where the control sits: the binding
// of that context (not another's, nor the same command on the other side), the one bound
// last, and none whose keystroke a later binding there took over.
TEST(ShortcutSupport, TooltipsNameTheKeystrokeInEffectInTheirContext) {
  ui::Keymap& keymap = ui::app_keymap();
  const std::vector<ui::KeyBinding> before = keymap.bindings();
  const auto refresh = [](PaneSide side) {
    ExplorerCommand c;
    c.kind = ExplorerCommandKind::Refresh;
    c.side = side;
    return action_value(ActionId::ExplorerShortcut, c);
  };
  std::vector<ui::KeyBinding> bindings;
  const auto bind = [&](std::string_view keys, ui::ActionValue action, std::optional<std::string_view> context) {
    bindings.push_back(*ui::make_key_binding(keys, std::move(action), context));
  };
  bind("ctrl-,", action_value(ActionId::OpenSettings), std::nullopt);
  bind("ctrl-r", refresh(PaneSide::Remote), "RemoteFileList");
  bind("f5", refresh(PaneSide::Local), "LocalFileList");
  bind("ctrl-shift-r", refresh(PaneSide::Local), "LocalFileList");
  bind("f4", refresh(PaneSide::Local), "LocalFileList > DataTable");
  bind("ctrl-alt-r", refresh(PaneSide::Remote), "RemoteFileList");
  bind("ctrl-alt-r", ui::ActionValue{}, "RemoteFileList");
  keymap.clear();
  keymap.bind(bindings);
  struct Case {
    ui::ActionValue action;
    std::optional<std::string_view> context;
    const char* shown;
  } cases[] = {
      {action_value(ActionId::OpenSettings), std::nullopt, "Go (Ctrl+,)"},
      {action_value(ActionId::OpenSettings), "RemoteFileList", "Go"},
      {refresh(PaneSide::Remote), "RemoteFileList", "Go (Ctrl+R)"},
      {refresh(PaneSide::Remote), std::nullopt, "Go"},
      {refresh(PaneSide::Remote), "LocalFileList", "Go"},
      {refresh(PaneSide::Local), "LocalFileList", "Go (Ctrl+Shift+R)"},
      {refresh(PaneSide::Local), "LocalFileList > DataTable", "Go (F4)"},
      {action_value(ActionId::NewHost), std::nullopt, "Go"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tooltip_with_binding("Go", c.action, c.context).toStdString(), c.shown)
        << c.action.name() << " in " << c.context.value_or("the window");
  keymap.clear();
  keymap.bind(before);
}

}  // namespace
}  // namespace korvane::app::shortcuts
