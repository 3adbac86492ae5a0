#pragma once

// The setting changes that do more than store one value, and the conversions from a
// control's input to a value. A trigger whose input gives no value (nullopt here) does
// not call update_settings at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/store.h"

namespace korvane::settings {

// A segment's index; none outside the three styles.
std::optional<CursorStyle> cursor_style_from_segment(int index);
// A font size entry read as a decimal number.
std::optional<float> font_size_from_option(std::string_view text);
// Digits with an optional leading "+"; none for anything else or an overflow.
std::optional<std::uint64_t> parallel_from_option(std::string_view text);
// Rounded half away from zero and limited to 0..4294967295; not a number gives 0.
std::uint32_t lock_minutes_from(double value);

void interface_zoom_in(AppSettings& s);
void interface_zoom_out(AppSettings& s);
void interface_zoom_reset(AppSettings& s);
void terminal_zoom_in(AppSettings& s);
void terminal_zoom_out(AppSettings& s);
void terminal_zoom_reset(AppSettings& s);
// The opposite of the mode shown now, whatever is stored.
void toggle_appearance(AppSettings& s, bool shown_dark);
void choose_terminal_theme(AppSettings& s, std::string_view theme_id, bool theme_is_dark);
void restore_default_terminal_themes(AppSettings& s);
BackgroundImageSettings& background_side(AppSettings& s, bool dark);
void set_background_image(AppSettings& s, bool dark, std::optional<std::string> image);
void set_background_opacity(AppSettings& s, bool dark, double slider_value);

bool sidebar_tool_default(SidebarTool tool);
bool sidebar_tool_shown(const SidebarTools& tools, SidebarTool tool);
void set_sidebar_tool(SidebarTools& tools, SidebarTool tool, bool shown);
void reset_sidebar_tools(SidebarTools& tools);
bool sidebar_tools_are_default(const SidebarTools& tools);

inline constexpr float kDefaultLeftWidth = 280.0f;
inline constexpr float kDefaultRightWidth = 320.0f;
inline constexpr float kDefaultAssistantWidth = 420.0f;
// The widths to remember for the docks as they are: rounded, none at the default, and
// the stored value for a dock without a width.
SidebarWidths remembered_sidebar_widths(const SidebarWidths& stored, std::optional<float> left,
                                        std::optional<float> right, bool right_shows_assistant);
void reset_sidebar_widths(AppSettings& s);

// Recording a keystroke: exactly the default removes the entry.
void set_shortcut_binding(Shortcuts& map, std::string_view id, std::string_view default_keystroke,
                          std::string_view recorded);
void disable_shortcut(Shortcuts& map, std::string_view id);
// Enable and Restore default both bring back the default keystroke.
void enable_shortcut(Shortcuts& map, std::string_view id);

void set_default_ai_model(AppSettings& s, std::string provider, std::string model);
// Clears the assistant's model choice when it names the deleted service; otherwise
// touches nothing, not even the file.
void forget_deleted_ai_provider(SettingsStore& store, std::string_view provider_id);

}  // namespace korvane::settings
