#pragma once

// The user's settings record, one field per top-level key of "settings.json", in the
// file's order. Plain values; equality compares every field (floats numerically,
// texts and paths byte for byte).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "settings/highlight_rule.h"
#include "settings/sidebar_tool.h"
#include "sync/sync_location.h"

namespace korvane::settings {

enum class UiLanguage { System, ZhCn, En, Ja };
enum class Appearance { Dark, Light, System };

struct InterfaceSettings {
  float font_size = 14.0f;
  bool compact_mode = false;
  bool operator==(const InterfaceSettings&) const = default;
};

struct TerminalThemeSettings {
  std::string light = "korvane-light";
  std::string dark = "korvane-dark";
  bool app_follows = false;
  bool operator==(const TerminalThemeSettings&) const = default;
};

// Paths are kept as the bytes the platform uses; the file needs them as UTF-8.
struct BackgroundImageSettings {
  bool enabled = false;
  std::optional<std::string> image;
  float opacity = 0.3f;
  bool operator==(const BackgroundImageSettings&) const = default;
};

struct TerminalBackgroundSettings {
  BackgroundImageSettings light;
  BackgroundImageSettings dark;
  bool operator==(const TerminalBackgroundSettings&) const = default;
};

struct TerminalFontSettings {
  std::optional<std::string> family;
  float size = 13.0f;
  float line_height = 1.54f;
  bool operator==(const TerminalFontSettings&) const = default;
};

enum class ClickAction { Nothing, Paste, Menu };
enum class CursorStyle { Block, Underline, Beam };

struct TerminalInteraction {
  bool copy_on_select = false;
  ClickAction right_click = ClickAction::Menu;
  ClickAction middle_click = ClickAction::Nothing;
  CursorStyle cursor_style = CursorStyle::Block;
  bool cursor_blinking = true;
  bool operator==(const TerminalInteraction&) const = default;
};

// Tool name to shown; only departures from the defaults, ordered by the bytes of the key.
using SidebarTools = std::map<std::string, bool>;

struct SidebarWidths {
  std::optional<float> left;
  std::optional<float> right;
  std::optional<float> assistant;
  bool operator==(const SidebarWidths&) const = default;
};

struct LocalTerminalSettings {
  std::optional<std::string> shell;
  bool keep_output = true;
  bool operator==(const LocalTerminalSettings&) const = default;
};

struct ExternalCliSettings {
  bool enabled = false;
  bool operator==(const ExternalCliSettings&) const = default;
};

// The sync library's one location type; no password: that lives in the credential store.
using FolderLocation = sync::location::Folder;
using WebDavLocation = sync::location::WebDav;
using S3Location = sync::location::S3;
using SyncLocation = sync::SyncLocation;

struct SyncSettings {
  std::optional<SyncLocation> location;
  // The plain http WebDAV address whose login the user agreed to send unencrypted.
  std::optional<std::string> login_in_clear;
  bool operator==(const SyncSettings&) const = default;
};

enum class UpdateChannel { Stable, Beta };

struct UpdateSettings {
  bool automatic = true;
  UpdateChannel channel = UpdateChannel::Stable;
  // Where the notices feed is fetched from (https only).
  std::string notices_feed = "https://korvane.app/api/v1/promotions.json";
  bool operator==(const UpdateSettings&) const = default;
};

struct AnalyticsSettings {
  bool enabled = true;
  // The analytics service's key and event address (https; empty: the key's region).
  std::string app_key = "A-US-9034471739";
  std::string endpoint;
  bool operator==(const AnalyticsSettings&) const = default;
};

enum class FileSizeFormat { Bytes, Kilobytes, Short };

struct ShowHiddenFiles {
  bool local = false;
  bool remote = false;
  bool operator==(const ShowHiddenFiles&) const = default;
};

struct TransferSettings {
  std::uint64_t parallel = 3;
  bool operator==(const TransferSettings&) const = default;
};

enum class FileIconStyle { Monochrome, Color };
enum class SftpPaneLayout { LocalLeft, RemoteLeft };

struct FileSidebarSettings {
  bool detect_directory_follow = true;
  bool operator==(const FileSidebarSettings&) const = default;
};

struct ExternalEditor {
  std::optional<std::string> command;
  bool operator==(const ExternalEditor&) const = default;
};

struct NotificationSettings {
  bool programs = true;
  bool bell = true;
  bool operator==(const NotificationSettings&) const = default;
};

struct TerminalHighlightSettings {
  bool enabled = false;
  std::vector<HighlightRule> rules;
  bool operator==(const TerminalHighlightSettings&) const = default;
};

struct WindowSettings {
  bool remember_size = true;
  bool remember_position = true;
  bool close_to_tray = false;
  bool confirm_quit = true;
  bool operator==(const WindowSettings&) const = default;
};

enum class AssistantApproval { Ask, ApproveForMe, FullAccess };
enum class AssistantRunIn { Background, Terminal };

struct AssistantSettings {
  bool enabled = false;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  AssistantApproval approval = AssistantApproval::ApproveForMe;
  AssistantRunIn run_in = AssistantRunIn::Background;
  bool operator==(const AssistantSettings&) const = default;
};

// Binding id to keystroke text (null: disabled), ordered by the bytes of the id.
using Shortcuts = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct AppSettings {
  UiLanguage language = UiLanguage::System;
  Appearance appearance = Appearance::System;
  InterfaceSettings interface;
  TerminalThemeSettings terminal_theme;
  TerminalBackgroundSettings terminal_background;
  TerminalFontSettings terminal_font;
  TerminalInteraction terminal_interaction;
  SidebarTools sidebar_tools;
  bool sidebar_collapsed = false;
  SidebarWidths sidebar_widths;
  std::optional<SidebarTool> local_sidebar_tool;
  bool compose_pane = false;
  bool host_details = false;
  LocalTerminalSettings local_terminal;
  ExternalCliSettings external_cli;
  SyncSettings sync;
  UpdateSettings update;
  AnalyticsSettings analytics;
  FileSizeFormat file_size_format = FileSizeFormat::Kilobytes;
  ShowHiddenFiles show_hidden;
  TransferSettings transfers;
  FileIconStyle file_icon_style = FileIconStyle::Color;
  SftpPaneLayout sftp_pane_layout = SftpPaneLayout::LocalLeft;
  FileSidebarSettings file_sidebar;
  ExternalEditor external_editor;
  NotificationSettings notifications;
  TerminalHighlightSettings terminal_highlight;
  WindowSettings window;
  std::uint32_t app_lock_idle_minutes = 0;
  bool app_lock_allow_cli = false;
  Shortcuts shortcuts;
  AssistantSettings assistant;
  bool operator==(const AppSettings&) const = default;
};

// Names as the file stores them.
std::string_view ui_language_name(UiLanguage value);
std::string_view appearance_name(Appearance value);
std::string_view sidebar_tool_name(SidebarTool tool);
std::optional<SidebarTool> sidebar_tool_from_name(std::string_view name);

// The shortcut entry of `id`, or null when the binding has none.
const std::optional<std::string>* find_shortcut(const Shortcuts& map, std::string_view id);
// Inserts or replaces, keeping the id order.
void set_shortcut(Shortcuts& map, std::string_view id, std::optional<std::string> keystroke);
// True when an entry was removed.
bool remove_shortcut(Shortcuts& map, std::string_view id);

}  // namespace korvane::settings
