/*
 * Exercises the row builders without any widgets. The text helpers run over tables of cases, while
 * the controls work on a real store loaded from a settings file in a temporary directory. A
 * control is driven through its own closures and then read back through its getter or the store,
 * so the store's rounding and trimming are covered as well. Labels depend on the process-wide
 * locale, so a test that compares them creates English before it builds any option.
 */
#include "settings_panel/rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "i18n/i18n.h"
#include "testsupport/temp_dir.h"

namespace korvane::settings_panel {
namespace {

namespace fs = std::filesystem;

struct English {
  English() { i18n::set_locale("en"); }
  // Sets a fixed locale and not the one found at construction, so nesting two of these would not
  // bring back the outer one's English.
  ~English() { i18n::set_locale("zh-CN"); }
};

// The order of the members matters: the directory has to exist before the store is loaded from it,
// and is destroyed after the store member.
struct StoreFixture {
  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  int notified = 0;
  StoreFixture() {
    // The observer keeps a pointer to the fixture, so a fixture must not be copied or moved.
    store->observe([this] { ++notified; });
  }
  const settings::AppSettings& now() const { return *settings::settings_snapshot(*store); }
};

TEST(SettingRows, Keywords) {
  struct Case {
    std::string_view text;
    std::vector<std::string> keywords;
  };
  // The cases cover the edges of the split: a trailing comma leaves an empty last keyword, empty
  // text gives one empty keyword, and the ideographic space U+3000 is trimmed like a blank.
  const std::vector<Case> cases = {
      {"concurrent,parallel", {"concurrent", "parallel"}},
      {"font, size,", {"font", "size", ""}},
      {" a ,,b", {"a", "", "b"}},
      {"", {""}},
      {"\u3000全角\u3000,\tx\n", {"全角", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(setting_keywords(c.text), c.keywords) << c.text;
}

TEST(SettingRows, ShortestDecimal) {
  // 1.54 has no exact float, so it shows that no stray digits are printed, and 1e10 shows that no
  // exponent is.
  const std::vector<std::pair<float, std::string>> cases = {
      {13.0f, "13"}, {13.5f, "13.5"}, {1.54f, "1.54"}, {0.0f, "0"}, {1e10f, "10000000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_decimal(value), text) << value;
}

TEST(SettingRows, NumberChoiceOptions) {
  English en;
  StoreFixture f;
  auto size = [](const settings::AppSettings& s) { return s.terminal_font.size; };
  auto set_size = [](settings::AppSettings& s, float v) { s.terminal_font.size = v; };
  auto ui = [](const settings::AppSettings& s) { return s.interface.font_size; };
  auto set_ui = [](settings::AppSettings& s, float v) { s.interface.font_size = v; };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    DropdownControl control;
    std::size_t count;
    std::string first, marked, marked_label;
  };
  // The counts include both ends: 10 to 28 is 19 options. Limits of 12.9 and 14.2 drop to 12 and
  // 14 and give 3, and -4 becomes 0, so up to 1 there are 2. An empty `marked` means that no
  // option in the range is the default.
  const std::vector<Case> cases = {
      {"terminal", number_choice_field(f.store, 10, 28, size, set_size), 19, "10", "13", "13 (default)"},
      {"interface", number_choice_field(f.store, 12, 20, ui, set_ui), 9, "12", "14", "14 (default)"},
      {"fractions dropped", number_choice_field(f.store, 12.9f, 14.2f, ui, set_ui), 3, "12", "14", "14 (default)"},
      {"negative and NaN from 0", number_choice_field(f.store, -4, 1, ui, set_ui), 2, "0", "", ""},
      {"NaN minimum", number_choice_field(f.store, nan, 0, ui, set_ui), 1, "0", "", ""},
      {"maximum below minimum", number_choice_field(f.store, 20, 12, ui, set_ui), 0, "", "", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.control.options.size(), c.count) << c.name;
    // front() on an empty vector is undefined, and the last case has no options.
    if (c.count) {
      EXPECT_EQ(c.control.options.front().value, c.first) << c.name;
    }
    // Gathers each option whose label differs from its value, so a second option marked by mistake
    // would show up too.
    std::vector<std::string> marked;
    for (const auto& o : c.control.options)
      if (o.label != o.value) marked.push_back(o.value + "=" + o.label);
    EXPECT_EQ(marked,
              c.marked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.marked + "=" + c.marked_label})
        << c.name;
  }
  const auto& terminal = cases[0].control;
  EXPECT_EQ(terminal.default_value, "13");
  EXPECT_EQ(terminal.get(), "13");
  terminal.set("15.5");
  EXPECT_EQ(f.now().terminal_font.size, 16.0f) << "the store rounds";
  EXPECT_EQ(terminal.get(), "16");
  const int before = f.notified;
  // None of these parse as a number. The last one shows that a leading blank is not skipped.
  for (const char* bad : {"", "large", "15px", " 15"}) terminal.set(bad);
  EXPECT_EQ(f.notified, before) << "a text that is no number changes nothing";
}

TEST(SettingRows, ParallelTransfersOptions) {
  English en;
  std::vector<std::string> labels;
  for (std::uint32_t n = 1; n <= 10; ++n) labels.push_back(parallel_transfers_option(n).label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3 (default)", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(parallel_transfers_option(3).value, "3");
}

TEST(SettingRows, ClickActionField) {
  English en;
  StoreFixture f;
  auto control = click_action_field(
      f.store, [](const settings::AppSettings& s) { return s.terminal_interaction.right_click; },
      [](settings::AppSettings& s, settings::ClickAction a) { s.terminal_interaction.right_click = a; });
  EXPECT_EQ(control.options,
            (std::vector<DropdownOption>{{"nothing", "Do nothing"}, {"paste", "Paste"}, {"menu", "Show menu"}}));
  EXPECT_EQ(control.default_value, "menu");
  control.set("paste");
  EXPECT_EQ(f.now().terminal_interaction.right_click, settings::ClickAction::Paste);
  EXPECT_EQ(control.get(), "paste");
  // The stored value is "paste" at this point and not the default "menu", so a setter that fell
  // back to the default would be noticed.
  control.set("Show menu");
  control.set("MENU");
  EXPECT_EQ(control.get(), "paste") << "labels and other spellings name no value";
  control.set("menu");
  EXPECT_EQ(f.now().terminal_interaction.right_click, settings::ClickAction::Menu);
}

TEST(SettingRows, SwitchAndNumberHoldTheStoreWeakly) {
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "settings.json";
  auto store = settings::load_settings(path).store;
  auto toggle = switch_field(
      store, [](const settings::AppSettings& s) { return s.compose_pane; },
      [](settings::AppSettings& s, bool on) { s.compose_pane = on; });
  auto height = number_field(
      store, 1, 2, 0.01, [](const settings::AppSettings& s) { return double(s.terminal_font.line_height); },
      [](settings::AppSettings& s, double v) { s.terminal_font.line_height = float(v); });
  EXPECT_FALSE(toggle.default_value);
  toggle.set(true);
  EXPECT_TRUE(toggle.get());
  EXPECT_FLOAT_EQ(float(height.default_value), 1.54f);
  height.set(1.737);
  EXPECT_FLOAT_EQ(float(height.get()), 1.74f) << "the store rounds to hundredths";
  // Stopped by the finiteness check in number_field, so the 1.74 from before is still there.
  height.set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FLOAT_EQ(float(height.get()), 1.74f);

  store.reset();  // the tab's controls may outlive the store for a moment while it closes
  // The store held true when it went away, so false can only come from the defaults.
  EXPECT_FALSE(toggle.get()) << "defaults once the store is gone";
  toggle.set(false);
  height.set(1.2);
  // Loading the file again shows two things: the changes made while the store lived reached the
  // disk, and the late false and 1.2 did not.
  auto reread = settings::load_settings(path);
  EXPECT_TRUE(reread.store->record().compose_pane);
  EXPECT_FLOAT_EQ(reread.store->record().terminal_font.line_height, 1.74f);
}

TEST(SettingRows, BoundTextInput) {
  StoreFixture f;
  auto set_shell = [](settings::AppSettings& s, std::optional<std::string> v) {
    s.local_terminal.shell = std::move(v);
  };
  // Reads the store anew on each call, so one lambda serves all the steps below.
  auto shell = [&] { return settings::read_local_shell_setting(*f.store); };
  // Typed with a space before and after: stored trimmed, the input keeps its spaces.
  store_text_input(f.store, set_shell, " zsh ");
  EXPECT_EQ(shell(), "zsh");
  EXPECT_EQ(followed_text(shell(), " zsh "), std::nullopt);
  // A choice made elsewhere (a menu, a dialog, a reset) replaces the text.
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.local_terminal.shell = "/bin/bash"; });
  EXPECT_EQ(followed_text(shell(), " zsh "), "/bin/bash");
  // Emptied: none stored, and blanks typed into an empty setting stay.
  store_text_input(f.store, set_shell, "   ");
  EXPECT_EQ(shell(), std::nullopt);
  EXPECT_EQ(followed_text(shell(), "   "), std::nullopt);
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.local_terminal.shell = "fish"; });
  // The missing setting is passed in directly here, whatever the store holds. The result is an
  // empty string and not nullopt: the input is to be cleared, not left alone.
  EXPECT_EQ(followed_text(std::nullopt, "fish"), "");

  // A blank inside a command survives, as it separates the program from its argument.
  settings::update_settings(*f.store, [](settings::AppSettings& s) { s.external_editor.command = "code -w"; });
  EXPECT_EQ(settings::settings_snapshot(*f.store)->external_editor.command, "code -w");
}

TEST(SettingRows, ShortcutRowIds) {
  // The binding id contains hyphens of its own and goes in unchanged, so an id cannot be split
  // back into its parts at the hyphens alone.
  EXPECT_EQ(shortcut_row_id("recorder", "open-settings"), "shortcut-recorder-open-settings");
  EXPECT_EQ(shortcut_row_id("reset", "switch-to-tab"), "shortcut-reset-switch-to-tab");
}

}  // namespace
}  // namespace korvane::settings_panel
