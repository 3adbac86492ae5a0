/*
 * Builds the two built-in themes as JSON-like configs and keeps a light and a dark config
 * installed per kit, one of which is active at a time. A new kit starts with copies of the
 * defaults; installing a config replaces the one kept for a mode, and switching mode copies that
 * config's colours and font families into the fields that describe the active look. Installing,
 * switching and announcing a change are separate steps: none of them triggers another, so a caller
 * that needs all three makes the calls in that order.
 */
#include "shared/theme_kit.h"

namespace korvane::shared {
namespace {

// The flag picks the name, the mode and the colour table; sizes, radii and font families are the
// same in both themes. Dotted names such as "font.size" are single flat keys, not paths into
// nested objects, and must be looked up with the same whole string.
ThemeConfig make_default(bool dark) {
  // Starts as null and turns into an object at the first keyed assignment below.
  ThemeConfig c;
  c["name"] = dark ? "Default Dark" : "Default Light";
  c["is_default"] = true;
  c["mode"] = dark ? "dark" : "light";
  c["font.size"] = 14.0;
  c["font.family"] = "Noto Sans";
  c["mono_font.family"] = "monospace";
  c["mono_font.size"] = 13.0;
  c["radius"] = 6.0;
  c["radius.lg"] = 8.0;
  c["window.radius"] = 10.0;
  c["shadow"] = true;
  // The key is present but holds null, so contains() is true for it while a type test such as
  // is_string() is false; a reader has to check both.
  c["highlight"] = nullptr;
  // Neutral greys and a few coloured entries, in the kit's key order.
  const char* const light[][2] = {{"background", "#ffffff"},
                                  {"foreground", "#0a0a0a"},
                                  {"border", "#e5e5e5"},
                                  {"input", "#e5e5e5"},
                                  {"ring", "#a3a3a3"},
                                  {"overlay", "#0000000d"},
                                  {"accent.background", "#f5f5f5"},
                                  {"accent.foreground", "#171717"},
                                  {"primary.background", "#171717"},
                                  {"primary.hover", "#262626"},
                                  {"primary.foreground", "#fafafa"},
                                  {"secondary.background", "#f5f5f5"},
                                  {"secondary.hover", "#ebebeb"},
                                  {"secondary.foreground", "#171717"},
                                  {"muted.background", "#f5f5f5"},
                                  {"muted.foreground", "#737373"},
                                  {"popover.background", "#ffffff"},
                                  {"popover.foreground", "#0a0a0a"},
                                  {"list.background", "#ffffff"},
                                  {"list.hover.background", "#f5f5f5"},
                                  {"list.active.background", "#e5e5e5"},
                                  {"list.active.border", "#a3a3a3"},
                                  {"table.background", "#ffffff"},
                                  {"table.hover.background", "#f5f5f5"},
                                  {"table.active.background", "#e5e5e5"},
                                  {"sidebar.background", "#fafafa"},
                                  {"sidebar.foreground", "#0a0a0a"},
                                  {"sidebar.border", "#e5e5e5"},
                                  {"title_bar.background", "#ffffff"},
                                  {"title_bar.border", "#e5e5e5"},
                                  {"status_bar.background", "#fafafa"},
                                  {"tab.background", "#fafafa"},
                                  {"tab.active.background", "#ffffff"},
                                  {"tab.foreground", "#737373"},
                                  {"tab.active.foreground", "#0a0a0a"},
                                  {"scrollbar.background", "#ffffff00"},
                                  {"scrollbar.thumb.background", "#0000004d"},
                                  {"selection", "#bfdbfe"},
                                  {"link", "#2563eb"},
                                  {"info.background", "#3b82f6"},
                                  {"info.foreground", "#1d4ed8"},
                                  {"danger.background", "#ef4444"},
                                  {"danger.foreground", "#fafafa"},
                                  {"success.background", "#22c55e"},
                                  {"warning.background", "#eab308"},
                                  {"base.red", "#ef4444"},
                                  {"base.red.light", "#fee2e2"},
                                  {"base.green", "#22c55e"},
                                  {"base.green.light", "#dcfce7"},
                                  {"base.yellow", "#eab308"},
                                  {"base.yellow.light", "#fef9c3"},
                                  {"base.blue", "#3b82f6"},
                                  {"base.blue.light", "#dbeafe"},
                                  {"base.magenta", "#d946ef"},
                                  {"base.magenta.light", "#fae8ff"},
                                  {"base.cyan", "#06b6d4"},
                                  {"base.cyan.light", "#cffafe"}};
  // Holds the same keys as the light table. Switching mode replaces the whole colour set, so a key
  // added to one table alone would be absent in the other mode. "background", for one, goes from
  // #ffffff to #0a0a0a.
  const char* const dark_colors[][2] = {{"background", "#0a0a0a"},
                                        {"foreground", "#fafafa"},
                                        {"border", "#262626"},
                                        {"input", "#262626"},
                                        {"ring", "#525252"},
                                        {"overlay", "#ffffff0d"},
                                        {"accent.background", "#262626"},
                                        {"accent.foreground", "#fafafa"},
                                        {"primary.background", "#fafafa"},
                                        {"primary.hover", "#e5e5e5"},
                                        {"primary.foreground", "#171717"},
                                        {"secondary.background", "#262626"},
                                        {"secondary.hover", "#303030"},
                                        {"secondary.foreground", "#fafafa"},
                                        {"muted.background", "#262626"},
                                        {"muted.foreground", "#a3a3a3"},
                                        {"popover.background", "#171717"},
                                        {"popover.foreground", "#fafafa"},
                                        {"list.background", "#0a0a0a"},
                                        {"list.hover.background", "#1f1f1f"},
                                        {"list.active.background", "#262626"},
                                        {"list.active.border", "#525252"},
                                        {"table.background", "#0a0a0a"},
                                        {"table.hover.background", "#1f1f1f"},
                                        {"table.active.background", "#262626"},
                                        {"sidebar.background", "#171717"},
                                        {"sidebar.foreground", "#fafafa"},
                                        {"sidebar.border", "#262626"},
                                        {"title_bar.background", "#0a0a0a"},
                                        {"title_bar.border", "#262626"},
                                        {"status_bar.background", "#171717"},
                                        {"tab.background", "#171717"},
                                        {"tab.active.background", "#0a0a0a"},
                                        {"tab.foreground", "#a3a3a3"},
                                        {"tab.active.foreground", "#fafafa"},
                                        {"scrollbar.background", "#00000000"},
                                        {"scrollbar.thumb.background", "#ffffff4d"},
                                        {"selection", "#1e3a8a"},
                                        {"link", "#60a5fa"},
                                        {"info.background", "#3b82f6"},
                                        {"info.foreground", "#93c5fd"},
                                        {"danger.background", "#dc2626"},
                                        {"danger.foreground", "#fafafa"},
                                        {"success.background", "#16a34a"},
                                        {"warning.background", "#ca8a04"},
                                        {"base.red", "#f87171"},
                                        {"base.red.light", "#450a0a"},
                                        {"base.green", "#4ade80"},
                                        {"base.green.light", "#052e16"},
                                        {"base.yellow", "#facc15"},
                                        {"base.yellow.light", "#422006"},
                                        {"base.blue", "#60a5fa"},
                                        {"base.blue.light", "#172554"},
                                        {"base.magenta", "#e879f9"},
                                        {"base.magenta.light", "#4a044e"},
                                        {"base.cyan", "#22d3ee"},
                                        {"base.cyan.light", "#083344"}};
  // Made an object explicitly, since switch_mode() accepts "colors" only when it is one.
  ThemeConfig colors = ThemeConfig::object();
  if (dark) {
    // Each row unpacks into exactly a key and a value, and both are copied into the object, so
    // nothing points back to the local table. Were a key listed twice, the later row would win.
    for (const auto& [k, v] : dark_colors) colors[k] = v;
  } else {
    for (const auto& [k, v] : light) colors[k] = v;
  }
  // Colours sit one level down, under their own key, while the other settings stay at the top
  // level.
  c["colors"] = colors;
  return c;
}

}  // namespace

// Both themes are built on the first call, whichever is asked for, and kept until the program
// ends, so the returned reference stays valid between calls. Being const, they cannot be altered
// through it; a kit works on its own copies.
const ThemeConfig& kit_default_theme(bool dark) {
  static const ThemeConfig light = make_default(false);
  static const ThemeConfig dark_config = make_default(true);
  return dark ? dark_config : light;
}

ThemeKit::ThemeKit() : installed_light(kit_default_theme(false)), installed_dark(kit_default_theme(true)) {
  // Runs after both configs are in place because it reads the installed one; a new kit is
  // therefore light, with its colours already filled.
  switch_mode(false);
}

// The flag alone chooses the slot; the config's own "mode" entry is not consulted. Replacing the
// config of the mode in use leaves the active colours and fonts as they were until switch_mode()
// runs again.
void ThemeKit::install(bool dark, ThemeConfig config) {
  installed(dark) = std::move(config);
}

// Takes over colours and the two font families only. The sizes in the config are not read here, so
// a font_size set on the kit beforehand survives the switch.
void ThemeKit::switch_mode(bool dark) {
  dark_mode = dark;
  const ThemeConfig& config = installed(dark);
  // Presence is tested before the lookup because indexing a const config by a missing key is not
  // allowed. A missing or non-object entry gives an empty set, so no colours of the previous mode
  // linger.
  active_colors = config.contains("colors") && config["colors"].is_object() ? config["colors"] : ThemeConfig::object();
  // Unlike the colours, a missing or non-string family keeps the previous value: going from a
  // light config naming "Noto Sans" to a dark one without a family leaves "Noto Sans" in use.
  if (config.contains("font.family") && config["font.family"].is_string()) {
    font_family = config["font.family"].get<std::string>();
  }
  if (config.contains("mono_font.family") && config["mono_font.family"].is_string()) {
    mono_font_family = config["mono_font.family"].get<std::string>();
  }
}

// Switching or installing does not call this, so whoever changes the theme decides when listeners
// hear of it. With no callback set it does nothing.
void ThemeKit::theme_changed() {
  if (on_theme_changed) on_theme_changed();
}

}  // namespace korvane::shared
