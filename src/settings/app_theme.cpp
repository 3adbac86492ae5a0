#include "settings/app_theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace korvane::settings {
namespace {

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

shared::Rgba clamped(shared::Rgba c) {
  return shared::Rgba{clamp01(c.r), clamp01(c.g), clamp01(c.b), c.a};
}

float spread(const shared::Rgba& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

float mean(const shared::Rgba& c) {
  return (c.r + c.g + c.b) / 3.0f;
}

float linear(float c) {
  return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(const shared::Rgba& c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

std::optional<shared::Rgba> color_of(const shared::ThemeConfig& value) {
  if (!value.is_string()) return std::nullopt;
  return shared::parse_kit_color(value.get_ref<const std::string&>());
}

// The palette index that a hue stands for: red, yellow, green, cyan, blue, magenta.
std::uint8_t palette_index_of_hue(float h) {
  static constexpr std::array<std::uint8_t, 6> kIndex = {1, 3, 2, 6, 4, 5};
  int sector = static_cast<int>(std::floor((360.0f * h + 30.0f) / 60.0f)) % 6;
  if (sector < 0) sector += 6;
  return kIndex[static_cast<std::size_t>(sector)];
}

bool same_theme(const TerminalTheme& a, std::size_t index) {
  return a == TERMINAL_THEMES[index];
}

}  // namespace

const std::array<GreyStop, 13> DARK_GREY_RAMP = {{{0, 0x000000},
                                                  {10, 0x1e1e1f},
                                                  {23, 0x2f2f30},
                                                  {38, 0x3b3b3d},
                                                  {64, 0x48484a},
                                                  {82, 0x626263},
                                                  {115, 0x7b7b7f},
                                                  {163, 0x929296},
                                                  {212, 0xc4c4c8},
                                                  {229, 0xd2d2d6},
                                                  {245, 0xdcdce0},
                                                  {250, 0xe0e0e4},
                                                  {255, 0xe8e8ec}}};

shared::Rgba theme_rgb(std::uint32_t rgb) {
  return shared::Rgba{static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f};
}

float contrast_ratio(const shared::Rgba& a, const shared::Rgba& b) {
  float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

void apply_grey_ramp(shared::ThemeConfig& value) {
  auto parsed = color_of(value);
  if (!parsed) return;
  shared::Rgba c = clamped(*parsed);
  if (spread(c) >= 0.02f) return;
  float level = mean(c) * 255.0f;
  std::size_t k = 12;
  for (std::size_t i = 1; i <= 11; ++i) {
    if (static_cast<float>(DARK_GREY_RAMP[i].level) >= level) {
      k = i;
      break;
    }
  }
  const auto& lo = DARK_GREY_RAMP[k - 1];
  const auto& hi = DARK_GREY_RAMP[k];
  float t = (level - static_cast<float>(lo.level)) / static_cast<float>(hi.level - lo.level);
  shared::Rgba a = theme_rgb(lo.color), b = theme_rgb(hi.color);
  value =
      shared::format_kit_color(shared::Rgba{a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), c.a});
}

ColorVerdict derive_interface_color(const InterfacePalette& p, const TerminalTheme& theme, std::string_view key,
                                    shared::ThemeConfig& value) {
  auto parsed = color_of(value);
  if (!parsed) return ColorVerdict::Keep;
  shared::Rgba c = clamped(*parsed);
  float alpha = c.a;
  shared::Rgba result;
  if (key.size() >= 5 && key.starts_with("base.")) {
    std::string_view rest = key.substr(5);
    static constexpr std::array<std::string_view, 6> kNames = {"red", "green", "yellow", "blue", "magenta", "cyan"};
    auto it = std::find(kNames.begin(), kNames.end(), rest);
    if (it == kNames.end()) return ColorVerdict::Remove;
    result = theme_rgb(theme.ansi[static_cast<std::size_t>(it - kNames.begin()) + 1]);
  } else if (spread(c) < 0.02f) {
    float t = (mean(c) - mean(p.base_background)) / (mean(p.base_foreground) - mean(p.base_background));
    auto at = [&](float u) {
      const shared::Rgba& tb = p.terminal_background;
      const shared::Rgba& tf = p.terminal_foreground;
      return clamped(shared::Rgba{tb.r + u * (tf.r - tb.r), tb.g + u * (tf.g - tb.g), tb.b + u * (tf.b - tb.b), 1.0f});
    };
    if (contrast_ratio(c, p.base_background) >= 4.5f) {
      float target = std::min(0.8f * contrast_ratio(p.terminal_foreground, p.terminal_background), 4.5f);
      if (contrast_ratio(at(t), p.terminal_background) < target) {
        float lo = t, hi = 1.0f;
        for (int step = 0; step < 24; ++step) {
          float mid = (lo + hi) / 2.0f;
          if (contrast_ratio(at(mid), p.terminal_background) >= target) {
            hi = mid;
          } else {
            lo = mid;
          }
        }
        t = hi;
      }
    }
    result = at(t);
  } else {
    if (key.size() >= 10 && key.ends_with("foreground")) return ColorVerdict::Remove;
    shared::Hsla hsla = shared::rgba_to_hsla(c.r, c.g, c.b, 1.0f);
    result = theme_rgb(terminal_palette_rgb(theme, palette_index_of_hue(hsla.h)));
  }
  result.a = alpha;
  value = shared::format_kit_color(result);
  return ColorVerdict::Keep;
}

std::string interface_theme_name(const TerminalTheme& followed) {
  if (same_theme(followed, kDefaultLightTheme)) {
    return shared::kit_default_theme(false)["name"].get<std::string>();
  }
  return std::string(followed.display_name);
}

shared::ThemeConfig build_interface_theme(const TerminalTheme& followed) {
  if (same_theme(followed, kDefaultLightTheme)) return shared::kit_default_theme(false);
  shared::ThemeConfig config = shared::kit_default_theme(followed.dark);
  config["name"] = std::string(followed.display_name);
  config["is_default"] = false;
  auto colors_it = config.find("colors");
  if (colors_it == config.end() || !colors_it->is_object()) return config;
  shared::ThemeConfig& colors = *colors_it;
  if (same_theme(followed, kDefaultDarkTheme)) {
    for (auto& [key, value] : colors.items()) apply_grey_ramp(value);
    return config;
  }
  auto background = colors.contains("background") ? color_of(colors["background"]) : std::nullopt;
  auto foreground = colors.contains("foreground") ? color_of(colors["foreground"]) : std::nullopt;
  if (!background || !foreground) return config;
  InterfacePalette palette{clamped(*background), clamped(*foreground), theme_rgb(followed.background),
                           theme_rgb(followed.foreground)};
  shared::ThemeConfig derived = shared::ThemeConfig::object();
  for (auto& [key, value] : colors.items()) {
    shared::ThemeConfig v = value;
    if (derive_interface_color(palette, followed, key, v) == ColorVerdict::Keep) derived[key] = v;
  }
  colors = std::move(derived);
  return config;
}

bool appearance_is_dark(Appearance appearance, bool system_dark) {
  switch (appearance) {
    case Appearance::Dark: return true;
    case Appearance::Light: return false;
    case Appearance::System: return system_dark;
  }
  return system_dark;
}

namespace {

// The kit's list rows hover a little stronger than its configuration says; in the dark
// mode the file tables share that colour.
void adjust_hover_colors(shared::ThemeKit& kit) {
  auto& colors = kit.active_colors;
  if (!colors.contains("list.hover.background")) return;
  auto c = color_of(colors["list.hover.background"]);
  if (!c) return;
  float alpha = std::min(1.0f, std::max(0.0f, (c->a + 0.2f) * 1.2f));
  if (kit.dark_mode) alpha = clamp01(alpha / 2.0f);
  c->a = alpha;
  std::string text = shared::format_kit_color(*c);
  colors["list.hover.background"] = text;
  if (kit.dark_mode) colors["table.hover.background"] = text;
}

}  // namespace

bool apply_appearance(const AppSettings& settings, bool system_dark, AppContext& context,
                      const std::function<void()>& refresh) {
  shared::ThemeKit& kit = context.kit;
  bool dark = appearance_is_dark(settings.appearance, system_dark);
  const auto& ids = settings.terminal_theme;
  const TerminalTheme& terminal = resolve_terminal_theme(dark ? ids.dark : ids.light, dark);
  const TerminalTheme& followed =
      ids.app_follows ? terminal : TERMINAL_THEMES[dark ? kDefaultDarkTheme : kDefaultLightTheme];

  bool skip = kit.dark_mode == dark && kit.installed(dark).value("name", "") == interface_theme_name(followed);
  if (!skip) {
    std::string family = kit.font_family, mono = kit.mono_font_family;
    kit.install(dark, build_interface_theme(followed));
    kit.switch_mode(dark);
    kit.font_family = family;
    kit.mono_font_family = mono;
    adjust_hover_colors(kit);
    context.hover_adjusted_once = true;
    kit.theme_changed();
  } else if (!context.hover_adjusted_once) {
    adjust_hover_colors(kit);
    context.hover_adjusted_once = true;
  }
  float size = settings.interface.font_size;
  if (!(size == kit.font_size)) {
    kit.font_size = size;
    kit.theme_changed();
    refresh();
  }
  if (context.compact_mode.publish(settings.interface.compact_mode)) refresh();
  if (context.active_terminal_theme.publish(&terminal)) refresh();
  return dark;
}

}  // namespace korvane::settings
