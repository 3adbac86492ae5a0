#include "settings/app_theme.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "settings/store.h"

namespace korvane::settings {
namespace {

const TerminalTheme& theme(std::string_view id) {
  return *find_terminal_theme(id);
}

std::string hex(std::uint32_t rgb) {
  return fmt::format("#{:06x}", rgb);
}

TEST(TerminalThemes, LookupAndResolution) {
  EXPECT_EQ(TERMINAL_THEMES.size(), 20u);
  EXPECT_EQ(find_terminal_theme("nord"), &TERMINAL_THEMES[19]);
  EXPECT_EQ(find_terminal_theme("nord")->display_name, "Nord");
  for (std::string_view miss : {"Nord", " nord", "", "nord "}) EXPECT_FALSE(find_terminal_theme(miss)) << miss;
  EXPECT_EQ(resolve_terminal_theme("dracula", false).id, "korvane-light");
  EXPECT_EQ(resolve_terminal_theme("dracula", true).display_name, "Dracula");
  EXPECT_EQ(resolve_terminal_theme("no-such", true).id, "korvane-dark");
  const auto& sl = resolve_terminal_theme("solarized-light", false);
  const auto& sd = resolve_terminal_theme("solarized-dark", true);
  EXPECT_EQ(sl.ansi, sd.ansi);
  EXPECT_EQ(sl.background, 0xFDF6E3u);
  EXPECT_EQ(sd.background, 0x002B36u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(TERMINAL_THEMES[i].dark, i >= 10) << i;
}

TEST(TerminalThemes, PaletteIndexes) {
  const auto& light = TERMINAL_THEMES[0];
  const std::vector<std::pair<int, std::uint32_t>> cases = {{16, 0x000000},  {21, 0x0000ff}, {196, 0xff0000},
                                                            {231, 0xffffff}, {59, 0x5f5f5f}, {232, 0x080808},
                                                            {255, 0xeeeeee}, {1, 0xdc2626}};
  for (auto [index, rgb] : cases) {
    EXPECT_EQ(hex(terminal_palette_rgb(light, static_cast<std::uint8_t>(index))), hex(rgb)) << index;
  }
  EXPECT_EQ(terminal_palette_rgb(theme("nord"), 1), 0xBF616Au);
}

TEST(TerminalThemes, RgbToHsla) {
  struct Case {
    std::uint32_t rgb;
    shared::Hsla hsla;
  };
  const std::vector<Case> cases = {{0xffffff, {0, 0, 1, 1}},           {0x000000, {0, 0, 0, 1}},
                                   {0xff0000, {0, 1, 0.5f, 1}},        {0x00ff00, {1.0f / 3, 1, 0.5f, 1}},
                                   {0x0000ff, {2.0f / 3, 1, 0.5f, 1}}, {0xff00ff, {5.0f / 6, 1, 0.5f, 1}}};
  for (const auto& c : cases) {
    shared::Hsla got = shared::rgb_to_hsla(c.rgb);
    EXPECT_NEAR(got.h, c.hsla.h, 1e-6) << hex(c.rgb);
    EXPECT_NEAR(got.s, c.hsla.s, 1e-6) << hex(c.rgb);
    EXPECT_NEAR(got.l, c.hsla.l, 1e-6) << hex(c.rgb);
    EXPECT_EQ(got.a, 1.0f);
    EXPECT_EQ(shared::format_kit_color(shared::hsla_to_rgba(got)), hex(c.rgb) + "ff");
  }
}

TEST(TerminalThemes, HslaToRgbRoundTrips) {
  // Every byte triple a user can type or pick comes back unchanged; a few of each kind.
  for (std::uint32_t rgb : {0x000000u, 0xffffffu, 0xe14646u, 0xf76b15u, 0xaf7007u, 0x7b8312u, 0x22913eu, 0x1888a3u,
                            0x5f74e8u, 0xa855d6u, 0xe0489cu, 0x8a8f98u, 0x010203u, 0xfefdfcu, 0x00ff00u}) {
    EXPECT_EQ(shared::hsla_to_rgb(shared::rgb_to_hsla(rgb)), rgb) << hex(rgb);
  }
  EXPECT_EQ(shared::hsla_to_rgb({0, 1, 0.5f, 0.25f}), 0xff0000u) << "alpha dropped";
  EXPECT_EQ(shared::hsla_to_rgb({1.0f, 1, 0.5f, 1}), 0xff0000u) << "hue 1 is hue 0";
}

TEST(AppTheme, GreyRamp) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#0a0a0a", "#1e1e1fff"},                                      // level exactly 10
      {"#fcfcfc", "#e3e3e7ff"},                                      // level 252: t = 0.4 between #e0e0e4 and #e8e8ec
      {"#000000", "#000000ff"},         {"#ffffff80", "#e8e8ec80"},  // alpha kept
      {"#ef4444", "#ef4444"},                                        // coloured: unchanged
      {"not a colour", "not a colour"},
  };
  for (const auto& [in, out] : cases) {
    shared::ThemeConfig v = in;
    apply_grey_ramp(v);
    EXPECT_EQ(v, out) << in;
  }
  shared::ThemeConfig number = 5;
  apply_grey_ramp(number);
  EXPECT_EQ(number, 5);
}

TEST(AppTheme, DefaultThemes) {
  EXPECT_EQ(build_interface_theme(TERMINAL_THEMES[kDefaultLightTheme]), shared::kit_default_theme(false));
  auto dark = build_interface_theme(TERMINAL_THEMES[kDefaultDarkTheme]);
  EXPECT_EQ(dark["name"], "Korvane Dark");
  EXPECT_EQ(dark["is_default"], false);
  EXPECT_EQ(dark["radius"], shared::kit_default_theme(true)["radius"]);
  EXPECT_EQ(dark["colors"]["background"], "#1e1e1fff");
  EXPECT_EQ(dark["colors"]["base.red"], shared::kit_default_theme(true)["colors"]["base.red"]);
  EXPECT_EQ(dark["colors"].size(), shared::kit_default_theme(true)["colors"].size());
}

TEST(AppTheme, FollowingDracula) {
  auto config = build_interface_theme(theme("dracula"));
  const auto& colors = config["colors"];
  EXPECT_EQ(config["name"], "Dracula");
  EXPECT_EQ(colors["background"], "#282a36ff");  // t = 0: the terminal background
  EXPECT_EQ(colors["foreground"], "#f8f8f2ff");  // t = 1: the terminal foreground
  EXPECT_EQ(colors["base.red"], "#ff5555ff");
  EXPECT_EQ(colors["link"], "#bd93f9ff");  // a blue becomes the theme's blue
  EXPECT_FALSE(colors.contains("base.red.light"));
  EXPECT_FALSE(colors.contains("base.cyan.light"));
  EXPECT_FALSE(colors.contains("info.foreground"));   // coloured foreground
  EXPECT_TRUE(colors.contains("danger.foreground"));  // grey foreground
  // Remaining entries keep the kit's order.
  std::vector<std::string> keys;
  for (auto& [k, v] : colors.items()) keys.push_back(k);
  EXPECT_EQ(keys.front(), "background");
  EXPECT_EQ(keys.back(), "base.cyan");
}

TEST(AppTheme, TextGreysKeepTheirContrast) {
  InterfacePalette p{{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, theme_rgb(0x404040)};
  const auto& any = theme("nord");
  shared::ThemeConfig text_grey = "#80808080";
  ASSERT_EQ(derive_interface_color(p, any, "muted.foreground", text_grey), ColorVerdict::Keep);
  auto c = *shared::parse_kit_color(text_grey.get<std::string>());
  float target = std::min(0.8f * contrast_ratio(p.terminal_foreground, p.terminal_background), 4.5f);
  EXPECT_GE(contrast_ratio(c, p.terminal_background), target - 0.02f);  // 8-bit rounding
  EXPECT_LE(c.r, 0x40 / 255.0f + 1e-6f);
  EXPECT_GT(c.r, 0x20 / 255.0f);
  EXPECT_EQ(text_grey.get<std::string>().substr(7), "80");

  shared::ThemeConfig dim = "#202020";  // not a text grey: placed without the contrast search
  derive_interface_color(p, any, "border", dim);
  EXPECT_EQ(dim, shared::format_kit_color({0x08 / 255.0f, 0x08 / 255.0f, 0x08 / 255.0f, 1}));
  shared::ThemeConfig other_base = "#ff0000";
  EXPECT_EQ(derive_interface_color(p, any, "base.orange", other_base), ColorVerdict::Remove);
}

struct Applied {
  AppContext context;
  int refreshes = 0;
  int theme_changes = 0;
  Applied() {
    context.kit.on_theme_changed = [this] { ++theme_changes; };
  }
  bool apply(const AppSettings& s, bool system_dark) {
    return apply_appearance(s, system_dark, context, [this] { ++refreshes; });
  }
};

TEST(AppTheme, ApplyAppearance) {
  Applied a;
  AppSettings s = default_settings();
  EXPECT_FALSE(a.apply(s, false));
  EXPECT_EQ(a.theme_changes, 0) << "the kit's default light theme is already in place";
  EXPECT_EQ(a.context.active_terminal_theme.get().value()->id, "korvane-light");
  EXPECT_EQ(a.context.compact_mode.get(), false);
  int refreshes = a.refreshes;
  a.apply(s, false);
  EXPECT_EQ(a.refreshes, refreshes) << "the same settings again change nothing";

  EXPECT_TRUE(a.apply(s, true));
  EXPECT_EQ(a.context.kit.installed_dark["name"], "Korvane Dark");
  EXPECT_TRUE(a.context.kit.dark_mode);
  EXPECT_EQ(a.theme_changes, 1);

  s.terminal_theme.dark = "dracula";
  a.apply(s, true);
  EXPECT_EQ(a.theme_changes, 1) << "interface stays neutral while it does not follow";
  EXPECT_EQ(a.context.active_terminal_theme.get().value()->id, "dracula");
  s.terminal_theme.app_follows = true;
  a.apply(s, true);
  EXPECT_EQ(a.context.kit.installed_dark["name"], "Dracula");
  EXPECT_EQ(a.context.kit.active_colors["background"], "#282a36ff");

  a.apply(s, false);
  a.apply(s, true);
  EXPECT_EQ(a.theme_changes, 4) << "a mode change always builds afresh";

  s.terminal_theme.light = "nord";
  s.appearance = Appearance::Light;
  a.apply(s, true);
  EXPECT_EQ(a.context.active_terminal_theme.get().value()->id, "korvane-light");

  refreshes = a.refreshes;
  int changes = a.theme_changes;
  s.interface.font_size = 16;
  a.apply(s, true);
  EXPECT_EQ(a.context.kit.font_size, 16);
  EXPECT_EQ(a.refreshes, refreshes + 1);
  EXPECT_EQ(a.theme_changes, changes + 1);
}

TEST(AppTheme, HoverColoursAreStrengthened) {
  Applied a;
  a.apply(default_settings(), false);
  // #f5f5f5 with alpha 1: (1 + 0.2) * 1.2 limited to 1.
  EXPECT_EQ(a.context.kit.active_colors["list.hover.background"], "#f5f5f5ff");
  a.apply(default_settings(), true);
  const auto& hover = a.context.kit.active_colors["list.hover.background"];
  EXPECT_EQ(hover.get<std::string>().substr(7), "80");  // halved in the dark mode
  EXPECT_EQ(a.context.kit.active_colors["table.hover.background"], hover);
}

}  // namespace
}  // namespace korvane::settings
