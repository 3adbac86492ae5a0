/*
 * Runs apply_app_theme against hooks that only record their calls, then checks the published
 * values and the recordings. Each test owns a fresh Recorder, so its first apply meets an empty
 * context and later ones show what a repeat or a change causes. The i18n locale is shared beyond
 * the Recorder, so tests that switch it set it back to zh-CN at the end.
 */
#include "settings/apply_settings.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "settings/store.h"

namespace korvane::settings {
namespace {

// Hooks that record what applying asked of the rest of the application.
struct Recorder {
  AppContext context;
  ApplyHooks hooks;
  std::vector<Shortcuts> installed;
  std::vector<std::pair<bool, std::string>> tray_updates;
  std::vector<QString> notices;
  std::vector<unsigned> limits;
  int refreshes = 0;
  bool system_dark = false;
  std::optional<std::string> locale = std::nullopt;

  // The lambdas capture this, so a Recorder must stay where it was built: a copy's hooks would
  // still write to the first one.
  Recorder() {
    hooks.install_key_bindings = [this](const Shortcuts& s) { installed.push_back(s); };
    hooks.update_tray = [this](bool on, std::string_view lang) { tray_updates.emplace_back(on, std::string(lang)); };
    hooks.notify = [this](const QString& text) { notices.push_back(text); };
    hooks.refresh_window = [this] { ++refreshes; };
    hooks.system_dark = [this] { return system_dark; };
    hooks.system_locale = [this] { return locale; };
    // Exactly one family counts as installed, so any other name exercises the fallback to none.
    hooks.is_installed_font = [](std::string_view f) { return f == "DejaVu Sans Mono"; };
    hooks.set_parallel_transfer_limit = [this](unsigned n) { limits.push_back(n); };
  }
  void apply(const AppSettings& s) { apply_app_theme(s, context, hooks); }
};

TEST(ApplySettings, FirstRunPublishesEverythingAndRepeatsChangeNothing) {
  Recorder r;
  AppSettings s = default_settings();
  r.apply(s);
  EXPECT_EQ(r.installed.size(), 1u);
  EXPECT_EQ(r.tray_updates, (std::vector<std::pair<bool, std::string>>{{false, "zh-CN"}}));
  EXPECT_EQ(r.limits, std::vector<unsigned>{3});
  EXPECT_EQ(r.context.active_language.get(), "zh-CN");
  // get() returns an optional, so these two lines check that a value was published, not what it
  // is. A published false would pass too.
  EXPECT_TRUE(r.context.file_size_format.get());
  EXPECT_TRUE(r.context.host_details.get());
  // Copies the shared pointer, so the comparison after the second apply is by identity: a
  // recompiled but equal rule set would fail it.
  auto rules = *r.context.compiled_highlight_rules.get();

  int refreshes = r.refreshes;
  s.sidebar_collapsed = true;  // a setting that no app-wide value carries
  r.apply(s);
  EXPECT_EQ(r.refreshes, refreshes);
  EXPECT_EQ(r.installed.size(), 1u);
  EXPECT_EQ(*r.context.compiled_highlight_rules.get(), rules) << "not compiled again";
}

TEST(ApplySettings, KeyBindingsOnlyWhenTheMapChanges) {
  Recorder r;
  AppSettings s = default_settings();
  r.apply(s);
  // Disabling adds an entry without a keystroke, which makes the map differ. The third apply sees
  // the same map and must not install again, hence two installs in all.
  disable_shortcut(s.shortcuts, "quit");
  r.apply(s);
  r.apply(s);
  ASSERT_EQ(r.installed.size(), 2u);
  EXPECT_EQ(r.installed[1], (Shortcuts{{"quit", std::nullopt}}));
}

TEST(ApplySettings, TrayGetsCloseToTrayAndTheLanguageInForce) {
  Recorder r;
  AppSettings s = default_settings();
  s.window.close_to_tray = true;
  s.language = UiLanguage::Ja;
  r.apply(s);
  EXPECT_EQ(r.tray_updates.back(), (std::pair<bool, std::string>{true, "ja"}));
  s.window.close_to_tray = false;
  s.language = UiLanguage::En;
  r.apply(s);
  EXPECT_EQ(r.tray_updates.back(), (std::pair<bool, std::string>{false, "en"}));
  i18n::set_locale("zh-CN");
}

TEST(ApplySettings, PublishedValues) {
  Recorder r;
  AppSettings s = default_settings();
  s.language = UiLanguage::System;
  // The system locale counts only because the language is set to System; ja_JP then resolves to
  // ja.
  r.locale = "ja_JP";
  s.terminal_font.family = "No Such Font";
  // The light side has an image but is switched off and the dark side is on, so the result shows
  // both which side was picked and whether enabled was respected.
  s.terminal_background.light = {false, "/bg/light.png", 0.5f};
  s.terminal_background.dark = {true, "/bg/dark.png", 0.7f};
  s.transfers.parallel = 0;
  r.apply(s);
  EXPECT_EQ(r.context.active_language.get(), "ja");
  EXPECT_FALSE(r.context.active_terminal_font.get()->family);
  EXPECT_FALSE(r.context.active_terminal_background.get()->image) << "set but disabled";
  // The limit is raised from 0 to the lower bound here and cut from 25 to the upper bound below.
  EXPECT_EQ(r.limits.back(), 1u);

  r.system_dark = true;
  s.terminal_font.family = "DejaVu Sans Mono";
  s.transfers.parallel = 25;
  r.apply(s);
  EXPECT_EQ(r.context.active_terminal_background.get()->image, "/bg/dark.png");
  EXPECT_EQ(r.context.active_terminal_font.get()->family, "DejaVu Sans Mono");
  EXPECT_EQ(r.limits.back(), 10u);

  s.terminal_highlight.enabled = true;
  r.apply(s);
  auto on = *r.context.compiled_highlight_rules.get();
  EXPECT_TRUE(on->patterns[0]);
  s.terminal_highlight.enabled = false;
  r.apply(s);
  auto off = *r.context.compiled_highlight_rules.get();
  // Switching highlighting off compiles a new object. It still has one pattern slot per rule, but
  // each slot is null.
  EXPECT_NE(on, off);
  for (const auto& p : off->patterns) EXPECT_FALSE(p);
  i18n::set_locale("zh-CN");
}

TEST(ApplySettings, BackgroundValuesCompareAsPaths) {
  // The doubled slash vanishes when the path is split into components, so both name the same
  // image.
  EXPECT_EQ((ActiveTerminalBackground{"/a//b.png", 0.3f}), (ActiveTerminalBackground{"/a/b.png", 0.3f}));
  EXPECT_NE((ActiveTerminalBackground{"/a/b.png", 0.3f}), (ActiveTerminalBackground{"/a/b.png", 0.4f}));
  // Opacity has no effect without an image, so 0.3 and 0.9 compare equal.
  EXPECT_EQ((ActiveTerminalBackground{std::nullopt, 0.3f}), (ActiveTerminalBackground{std::nullopt, 0.9f}));
}

}  // namespace
}  // namespace korvane::settings
