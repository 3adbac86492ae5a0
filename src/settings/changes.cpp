/*
 * Converts control input to setting values and edits a settings record in place. The text
 * conversions return nothing for unusable input, so a caller can skip the write. The edits change
 * only the record or map they are given and leave storing it to the caller;
 * forget_deleted_ai_provider is the exception and updates the store itself. Sidebar tools, sidebar
 * widths and shortcuts hold only departures from the default, so a missing entry means the
 * default.
 */
#include "settings/changes.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "ui/keymap/keystroke.h"

namespace korvane::settings {
std::optional<CursorStyle> cursor_style_from_segment(int index) {
  // The cast relies on the three styles having the values 0 to 2 in the order of the segments.
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<CursorStyle>(index);
}

std::optional<float> font_size_from_option(std::string_view text) {
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "13.5" gives 13.5, while "13px" stops at the p and gives
  // none.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parallel_from_option(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // One plus is already gone, so "+5" gives 5, while "+", "++5" and "+-5" give none.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint32_t lock_minutes_from(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  double rounded = std::round(value);
  // Checked before the cast, because converting a double beyond the target's range is undefined.
  // Smaller values round: 2.5 gives 3 and 0.4 gives 0.
  if (rounded >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

void interface_zoom_in(AppSettings& s) {
  s.interface.font_size += 2;
}
void interface_zoom_out(AppSettings& s) {
  s.interface.font_size -= 2;
}
void interface_zoom_reset(AppSettings& s) {
  s.interface.font_size = 14;
}
void terminal_zoom_in(AppSettings& s) {
  s.terminal_font.size += 1;
}
void terminal_zoom_out(AppSettings& s) {
  s.terminal_font.size -= 1;
}
void terminal_zoom_reset(AppSettings& s) {
  s.terminal_font.size = 13;
}

void toggle_appearance(AppSettings& s, bool shown_dark) {
  s.appearance = shown_dark ? Appearance::Light : Appearance::Dark;
}

void choose_terminal_theme(AppSettings& s, std::string_view theme_id, bool theme_is_dark) {
  (theme_is_dark ? s.terminal_theme.dark : s.terminal_theme.light) = std::string(theme_id);
}

void restore_default_terminal_themes(AppSettings& s) {
  auto defaults = default_terminal_theme();
  s.terminal_theme.light = defaults.light;
  s.terminal_theme.dark = defaults.dark;
}

BackgroundImageSettings& background_side(AppSettings& s, bool dark) {
  return dark ? s.terminal_background.dark : s.terminal_background.light;
}

void set_background_image(AppSettings& s, bool dark, std::optional<std::string> image) {
  auto& side = background_side(s, dark);
  // Choosing an image also switches that side on and clearing it switches the side off. The
  // opacity is kept either way.
  side.enabled = image.has_value();
  side.image = std::move(image);
}

void set_background_opacity(AppSettings& s, bool dark, double slider_value) {
  // The slider counts in percent: 70 is stored as 0.7.
  background_side(s, dark).opacity = static_cast<float>(slider_value / 100.0);
}

bool sidebar_tool_default(SidebarTool tool) {
  return tool != SidebarTool::Kubernetes && tool != SidebarTool::Gpu;
}

bool sidebar_tool_shown(const SidebarTools& tools, SidebarTool tool) {
  auto it = tools.find(std::string(sidebar_tool_name(tool)));
  return it != tools.end() ? it->second : sidebar_tool_default(tool);
}

void set_sidebar_tool(SidebarTools& tools, SidebarTool tool, bool shown) {
  std::string name(sidebar_tool_name(tool));
  // Storing only differences keeps the map minimal. Kubernetes is hidden by default, so showing it
  // stores true and hiding it again erases the entry.
  if (shown == sidebar_tool_default(tool)) {
    tools.erase(name);
  } else {
    tools[name] = shown;
  }
}

void reset_sidebar_tools(SidebarTools& tools) {
  // Erases by known name instead of clearing the map, so entries under other names survive. The
  // cast needs the tools numbered from 0 without gaps.
  for (int i = 0; i < kSidebarToolCount; ++i) {
    tools.erase(std::string(sidebar_tool_name(static_cast<SidebarTool>(i))));
  }
}

bool sidebar_tools_are_default(const SidebarTools& tools) {
  for (int i = 0; i < kSidebarToolCount; ++i) {
    auto tool = static_cast<SidebarTool>(i);
    // Compares what is shown, not whether entries exist, so a stored entry that equals the default
    // still counts as default.
    if (sidebar_tool_shown(tools, tool) != sidebar_tool_default(tool)) return false;
  }
  return true;
}

SidebarWidths remembered_sidebar_widths(const SidebarWidths& stored, std::optional<float> left,
                                        std::optional<float> right, bool right_shows_assistant) {
  auto remember = [](std::optional<float> width, float default_width,
                     std::optional<float> kept) -> std::optional<float> {
    // A dock without a width keeps its stored one. Otherwise, with a default of 280, a width of
    // 279.6 rounds to 280 and is forgotten, while 301.4 is kept as 301.
    if (!width) return kept;
    float rounded = std::round(*width);
    if (rounded == default_width) return std::nullopt;
    return rounded;
  };
  SidebarWidths out = stored;
  out.left = remember(left, kDefaultLeftWidth, stored.left);
  // The right dock has separate widths for the assistant and for its other content. Only the one
  // on show is updated; the other keeps its stored value.
  if (right_shows_assistant) {
    out.assistant = remember(right, kDefaultAssistantWidth, stored.assistant);
  } else {
    out.right = remember(right, kDefaultRightWidth, stored.right);
  }
  return out;
}

void reset_sidebar_widths(AppSettings& s) {
  s.sidebar_widths = SidebarWidths{};
}

void set_shortcut_binding(Shortcuts& map, std::string_view id, std::string_view default_keystroke,
                          std::string_view recorded) {
  auto a = ui::parse_keystroke(recorded);
  auto b = ui::parse_keystroke(default_keystroke);
  // Parsed keystrokes are compared, so a different spelling of the default still removes the
  // entry. If either text does not parse, the recorded one is stored as it is.
  if (a && b && *a == *b) {
    remove_shortcut(map, id);
  } else {
    set_shortcut(map, id, std::string(recorded));
  }
}

void disable_shortcut(Shortcuts& map, std::string_view id) {
  // An entry without a keystroke means disabled, unlike a missing entry, which means the default.
  set_shortcut(map, id, std::nullopt);
}

void enable_shortcut(Shortcuts& map, std::string_view id) {
  remove_shortcut(map, id);
}

void set_default_ai_model(AppSettings& s, std::string provider, std::string model) {
  s.assistant.provider = std::move(provider);
  s.assistant.model = std::move(model);
}

void forget_deleted_ai_provider(SettingsStore& store, std::string_view provider_id) {
  auto snapshot = settings_snapshot(store);
  // Checked on a snapshot first, so that an unrelated provider causes no update of the store. The
  // model is cleared too, since it was chosen together with the provider.
  if (!snapshot->assistant.provider || *snapshot->assistant.provider != provider_id) return;
  update_settings(store, [](AppSettings& s) {
    s.assistant.provider.reset();
    s.assistant.model.reset();
  });
}

}  // namespace korvane::settings
