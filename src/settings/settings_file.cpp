#include "settings/settings_file.h"

#include <fmt/format.h>

#include <array>

#include "base/atomic_file.h"
#include "settings/highlight_presets.h"
#include "settings/json_reader.h"
#include "settings/json_writer.h"
#include "ui/keymap/keystroke.h"
#include "settings/store.h"
#include "base/text.h"

namespace korvane::settings {
namespace {

using json::Reader;
using json::Writer;
using Names = std::span<const std::string_view>;

constexpr std::array<std::string_view, 4> kLanguageNames = {"system", "zh-CN", "en", "ja"};
constexpr std::array<std::string_view, 3> kAppearanceNames = {"dark", "light", "system"};
constexpr std::array<std::string_view, 3> kClickNames = {"nothing", "paste", "menu"};
constexpr std::array<std::string_view, 3> kCursorNames = {"block", "underline", "beam"};
constexpr std::array<std::string_view, 3> kSizeFormatNames = {"bytes", "kilobytes", "short"};
constexpr std::array<std::string_view, 2> kIconStyleNames = {"monochrome", "color"};
constexpr std::array<std::string_view, 2> kPaneLayoutNames = {"local_left", "remote_left"};
constexpr std::array<std::string_view, 2> kChannelNames = {"stable", "beta"};
constexpr std::array<std::string_view, 3> kApprovalNames = {"ask", "approve_for_me", "full_access"};
constexpr std::array<std::string_view, 2> kRunInNames = {"background", "terminal"};
constexpr std::array<std::string_view, 3> kLocationKinds = {"folder", "webdav", "s3"};

constexpr std::array<std::string_view, 32> kTopKeys = {
    "language", "appearance", "interface", "terminal_theme", "terminal_background",
    "terminal_font", "terminal_interaction", "sidebar_tools", "sidebar_collapsed",
    "sidebar_widths", "local_sidebar_tool", "compose_pane", "host_details", "local_terminal",
    "external_cli", "sync", "update", "analytics", "file_size_format", "show_hidden",
    "transfers", "file_icon_style", "sftp_pane_layout", "file_sidebar", "external_editor",
    "notifications", "terminal_highlight", "window", "app_lock_idle_minutes",
    "app_lock_allow_cli", "shortcuts", "assistant"};

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

template <class E, std::size_t N>
E read_enum(Reader& r, const std::array<std::string_view, N>& names) {
  return static_cast<E>(r.read_choice(Names(names)));
}

template <class E, std::size_t N>
std::string_view enum_name(E value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

std::optional<std::string> read_optional_string(Reader& r) {
  if (r.take_null()) return std::nullopt;
  return r.read_string();
}

std::optional<float> read_optional_f32(Reader& r) {
  if (r.take_null()) return std::nullopt;
  return r.read_f32();
}

// ---- reading the records ----

InterfaceSettings read_interface(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"font_size", "compact_mode"};
  InterfaceSettings v;
  r.read_struct("InterfaceSettings", f, [&](std::size_t k) {
    if (k == 0) v.font_size = r.read_f32();
    if (k == 1) v.compact_mode = r.read_bool();
  });
  return v;
}

TerminalThemeSettings read_terminal_theme(Reader& r) {
  static constexpr std::array<std::string_view, 3> f = {"light", "dark", "app_follows"};
  TerminalThemeSettings v = default_terminal_theme();
  r.read_struct("TerminalThemeSettings", f, [&](std::size_t k) {
    if (k == 0) v.light = r.read_string();
    if (k == 1) v.dark = r.read_string();
    if (k == 2) v.app_follows = r.read_bool();
  });
  return v;
}

BackgroundImageSettings read_background_image(Reader& r) {
  static constexpr std::array<std::string_view, 3> f = {"enabled", "image", "opacity"};
  BackgroundImageSettings v;
  r.read_struct("BackgroundImageSettings", f, [&](std::size_t k) {
    if (k == 0) v.enabled = r.read_bool();
    if (k == 1) v.image = read_optional_string(r);
    if (k == 2) v.opacity = r.read_f32();
  });
  return v;
}

TerminalBackgroundSettings read_terminal_background(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"light", "dark"};
  TerminalBackgroundSettings v;
  r.read_struct("TerminalBackgroundSettings", f, [&](std::size_t k) {
    (k == 0 ? v.light : v.dark) = read_background_image(r);
  });
  return v;
}

TerminalFontSettings read_terminal_font(Reader& r) {
  static constexpr std::array<std::string_view, 3> f = {"family", "size", "line_height"};
  TerminalFontSettings v;
  r.read_struct("TerminalFontSettings", f, [&](std::size_t k) {
    if (k == 0) v.family = read_optional_string(r);
    if (k == 1) v.size = r.read_f32();
    if (k == 2) v.line_height = r.read_f32();
  });
  return v;
}

TerminalInteraction read_terminal_interaction(Reader& r) {
  static constexpr std::array<std::string_view, 5> f = {"copy_on_select", "right_click",
                                                        "middle_click", "cursor_style",
                                                        "cursor_blinking"};
  TerminalInteraction v;
  r.read_struct("TerminalInteraction", f, [&](std::size_t k) {
    if (k == 0) v.copy_on_select = r.read_bool();
    if (k == 1) v.right_click = read_enum<ClickAction>(r, kClickNames);
    if (k == 2) v.middle_click = read_enum<ClickAction>(r, kClickNames);
    if (k == 3) v.cursor_style = read_enum<CursorStyle>(r, kCursorNames);
    if (k == 4) v.cursor_blinking = r.read_bool();
  });
  return v;
}

SidebarWidths read_sidebar_widths(Reader& r) {
  static constexpr std::array<std::string_view, 3> f = {"left", "right", "assistant"};
  SidebarWidths v;
  r.read_struct("SidebarWidths", f, [&](std::size_t k) {
    if (k == 0) v.left = read_optional_f32(r);
    if (k == 1) v.right = read_optional_f32(r);
    if (k == 2) v.assistant = read_optional_f32(r);
  });
  return v;
}

LocalTerminalSettings read_local_terminal(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"shell", "keep_output"};
  LocalTerminalSettings v;
  r.read_struct("LocalTerminalSettings", f, [&](std::size_t k) {
    if (k == 0) v.shell = read_optional_string(r);
    if (k == 1) v.keep_output = r.read_bool();
  });
  return v;
}

template <class T>
T read_one_bool(Reader& r, std::string_view type, std::string_view field, bool T::*member) {
  std::array<std::string_view, 1> f = {field};
  T v;
  r.read_struct(type, f, [&](std::size_t) { v.*member = r.read_bool(); });
  return v;
}

std::string describe_value(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return fmt::format("boolean `{}`", v.get<bool>());
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.get<std::int64_t>());
  if (v.is_number_float()) return fmt::format("floating point `{}`", json::describe_float(v.get<double>()));
  if (v.is_string()) return "string " + json::describe_string(v.get_ref<const std::string&>());
  if (v.is_array()) return "sequence";
  return "map";
}

// A sync location, "kind" first; every field of the kind is required. The object is
// read whole before its fields are looked at, as the kind decides which fields it has.
SyncLocation read_location(Reader& r) {
  std::vector<std::pair<std::string, nlohmann::json>> members;
  r.read_members("internally tagged enum SyncLocation",
                 [&](const std::string& key) { members.emplace_back(key, r.read_any()); });
  auto find = [&](std::string_view name) -> const nlohmann::json* {
    const nlohmann::json* found = nullptr;
    for (auto& [k, v] : members) {
      if (k != name) continue;
      if (found) r.fail(fmt::format("duplicate field `{}`", name));
      found = &v;
    }
    return found;
  };
  const nlohmann::json* kind = find("kind");
  if (!kind) r.fail("missing field `kind`");
  if (!kind->is_string()) {
    r.fail(fmt::format("invalid type: {}, expected variant identifier", describe_value(*kind)));
  }
  const std::string& name = kind->get_ref<const std::string&>();
  auto text = [&](std::string_view field) -> std::string {
    const nlohmann::json* v = find(field);
    if (!v) r.fail(fmt::format("missing field `{}`", field));
    if (!v->is_string()) {
      r.fail(fmt::format("invalid type: {}, expected a string", describe_value(*v)));
    }
    return v->get<std::string>();
  };
  if (name == "folder") return FolderLocation{text("path")};
  if (name == "webdav") {
    std::string url = text("url");
    return WebDavLocation{url, text("username")};
  }
  if (name == "s3") {
    S3Location s3;
    s3.endpoint = text("endpoint");
    s3.region = text("region");
    s3.bucket = text("bucket");
    s3.prefix = text("prefix");
    const nlohmann::json* ps = find("path_style");
    if (!ps) r.fail("missing field `path_style`");
    if (!ps->is_boolean()) {
      r.fail(fmt::format("invalid type: {}, expected a boolean", describe_value(*ps)));
    }
    s3.path_style = ps->get<bool>();
    s3.access_key = text("access_key");
    return s3;
  }
  r.fail(fmt::format("unknown variant `{}`, expected one of `folder`, `webdav`, `s3`", name));
}

SyncSettings read_sync(Reader& r) {
  static constexpr std::array<std::string_view, 1> f = {"location"};
  SyncSettings v;
  r.read_struct("SyncSettings", f, [&](std::size_t) {
    if (r.take_null()) {
      v.location.reset();
    } else {
      v.location = read_location(r);
    }
  });
  return v;
}

UpdateSettings read_update(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"automatic", "channel"};
  UpdateSettings v;
  r.read_struct("UpdateSettings", f, [&](std::size_t k) {
    if (k == 0) v.automatic = r.read_bool();
    if (k == 1) v.channel = read_enum<UpdateChannel>(r, kChannelNames);
  });
  return v;
}

ShowHiddenFiles read_show_hidden(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"local", "remote"};
  ShowHiddenFiles v;
  r.read_struct("ShowHiddenFiles", f, [&](std::size_t k) {
    (k == 0 ? v.local : v.remote) = r.read_bool();
  });
  return v;
}

TransferSettings read_transfers(Reader& r) {
  static constexpr std::array<std::string_view, 1> f = {"parallel"};
  TransferSettings v;
  r.read_struct("TransferSettings", f, [&](std::size_t) { v.parallel = r.read_u64(); });
  return v;
}

ExternalEditor read_external_editor(Reader& r) {
  static constexpr std::array<std::string_view, 1> f = {"command"};
  ExternalEditor v;
  r.read_struct("ExternalEditor", f, [&](std::size_t) { v.command = read_optional_string(r); });
  return v;
}

NotificationSettings read_notifications(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"programs", "bell"};
  NotificationSettings v;
  r.read_struct("NotificationSettings", f, [&](std::size_t k) {
    (k == 0 ? v.programs : v.bell) = r.read_bool();
  });
  return v;
}

// One element of "rules"; anything that does not convert drops the rule.
std::optional<HighlightRule> rule_from_value(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  HighlightRule rule;
  for (auto& [key, value] : v.items()) {
    if (key == "enabled" || key == "notify") {
      if (!value.is_boolean()) return std::nullopt;
      (key == "enabled" ? rule.enabled : rule.notify) = value.get<bool>();
    } else if (key == "pattern" || key == "note") {
      if (!value.is_string()) return std::nullopt;
      (key == "pattern" ? rule.pattern : rule.note) = value.get<std::string>();
    } else if (key == "color") {
      if (!value.is_string()) return std::nullopt;
      auto color = parse_rule_color(value.get_ref<const std::string&>());
      if (!color) return std::nullopt;
      rule.color = *color;
    }
  }
  return rule;
}

std::vector<HighlightRule> read_highlight_rules(Reader& r) {
  if (r.peek_ws() != '[') r.fail_invalid_type("a sequence");
  auto any = r.read_any();
  std::vector<HighlightRule> rules;
  for (const auto& element : any) {
    if (auto rule = rule_from_value(element)) rules.push_back(std::move(*rule));
  }
  return rules;
}

TerminalHighlightSettings read_terminal_highlight(Reader& r) {
  static constexpr std::array<std::string_view, 2> f = {"enabled", "rules"};
  TerminalHighlightSettings v;
  bool rules_seen = false;
  r.read_struct("TerminalHighlightSettings", f, [&](std::size_t k) {
    if (k == 0) v.enabled = r.read_bool();
    if (k == 1) {
      v.rules = read_highlight_rules(r);
      rules_seen = true;
    }
  });
  if (!rules_seen) v.rules = builtin_highlight_presets();
  return v;
}

WindowSettings read_window(Reader& r) {
  static constexpr std::array<std::string_view, 4> f = {"remember_size", "remember_position",
                                                        "close_to_tray", "confirm_quit"};
  WindowSettings v;
  r.read_struct("WindowSettings", f, [&](std::size_t k) {
    bool value = r.read_bool();
    if (k == 0) v.remember_size = value;
    if (k == 1) v.remember_position = value;
    if (k == 2) v.close_to_tray = value;
    if (k == 3) v.confirm_quit = value;
  });
  return v;
}

AssistantSettings read_assistant(Reader& r) {
  static constexpr std::array<std::string_view, 5> f = {"enabled", "provider", "model",
                                                        "approval", "run_in"};
  AssistantSettings v;
  r.read_struct("AssistantSettings", f, [&](std::size_t k) {
    if (k == 0) v.enabled = r.read_bool();
    if (k == 1) v.provider = read_optional_string(r);
    if (k == 2) v.model = read_optional_string(r);
    if (k == 3) v.approval = read_enum<AssistantApproval>(r, kApprovalNames);
    if (k == 4) v.run_in = read_enum<AssistantRunIn>(r, kRunInNames);
  });
  return v;
}

nlohmann::json read_object_any(Reader& r) {
  if (r.peek_ws() != '{') r.fail_invalid_type("a map");
  return r.read_any();
}

SidebarTools read_sidebar_tools(Reader& r) {
  SidebarTools tools;
  const auto object = read_object_any(r);
  for (auto& [key, value] : object.items()) {
    if (value.is_boolean()) tools[key] = value.get<bool>();
  }
  return tools;
}

Shortcuts read_shortcuts(Reader& r) {
  Shortcuts map;  // items() of an object come in key order
  const auto object = read_object_any(r);
  for (auto& [key, value] : object.items()) {
    if (value.is_null()) {
      map.emplace_back(key, std::nullopt);
    } else if (value.is_string() && ui::parse_keystroke(value.get_ref<const std::string&>())) {
      map.emplace_back(key, value.get<std::string>());
    }
  }
  return map;
}

std::optional<SidebarTool> read_local_sidebar_tool(Reader& r) {
  auto any = r.read_any();
  if (!any.is_string()) return std::nullopt;
  return sidebar_tool_from_name(any.get_ref<const std::string&>());
}

void read_top_field(Reader& r, AppSettings& s, std::size_t k) {
  switch (k) {
    case 0: s.language = read_enum<UiLanguage>(r, kLanguageNames); break;
    case 1: s.appearance = read_enum<Appearance>(r, kAppearanceNames); break;
    case 2: s.interface = read_interface(r); break;
    case 3: s.terminal_theme = read_terminal_theme(r); break;
    case 4: s.terminal_background = read_terminal_background(r); break;
    case 5: s.terminal_font = read_terminal_font(r); break;
    case 6: s.terminal_interaction = read_terminal_interaction(r); break;
    case 7: s.sidebar_tools = read_sidebar_tools(r); break;
    case 8: s.sidebar_collapsed = r.read_bool(); break;
    case 9: s.sidebar_widths = read_sidebar_widths(r); break;
    case 10: s.local_sidebar_tool = read_local_sidebar_tool(r); break;
    case 11: s.compose_pane = r.read_bool(); break;
    case 12: s.host_details = r.read_bool(); break;
    case 13: s.local_terminal = read_local_terminal(r); break;
    case 14:
      s.external_cli = read_one_bool(r, "ExternalCliSettings", "enabled", &ExternalCliSettings::enabled);
      break;
    case 15: s.sync = read_sync(r); break;
    case 16: s.update = read_update(r); break;
    case 17:
      s.analytics = read_one_bool(r, "AnalyticsSettings", "enabled", &AnalyticsSettings::enabled);
      break;
    case 18: s.file_size_format = read_enum<FileSizeFormat>(r, kSizeFormatNames); break;
    case 19: s.show_hidden = read_show_hidden(r); break;
    case 20: s.transfers = read_transfers(r); break;
    case 21: s.file_icon_style = read_enum<FileIconStyle>(r, kIconStyleNames); break;
    case 22: s.sftp_pane_layout = read_enum<SftpPaneLayout>(r, kPaneLayoutNames); break;
    case 23:
      s.file_sidebar = read_one_bool(r, "FileSidebarSettings", "detect_directory_follow",
                                     &FileSidebarSettings::detect_directory_follow);
      break;
    case 24: s.external_editor = read_external_editor(r); break;
    case 25: s.notifications = read_notifications(r); break;
    case 26: s.terminal_highlight = read_terminal_highlight(r); break;
    case 27: s.window = read_window(r); break;
    case 28: s.app_lock_idle_minutes = r.read_u32(); break;
    case 29: s.app_lock_allow_cli = r.read_bool(); break;
    case 30: s.shortcuts = read_shortcuts(r); break;
    case 31: s.assistant = read_assistant(r); break;
    default: break;
  }
}

// ---- writing the records ----

struct InvalidPath {};

void write_path(Writer& w, const std::optional<std::string>& path) {
  if (path && !base::is_valid_utf8(*path)) throw InvalidPath{};
  w.optional_string(path);
}

void write_background_image(Writer& w, const BackgroundImageSettings& v) {
  w.begin_object();
  w.key("enabled"), w.boolean(v.enabled);
  w.key("image"), write_path(w, v.image);
  w.key("opacity"), w.f32(v.opacity);
  w.end_object();
}

void write_location(Writer& w, const std::optional<SyncLocation>& location) {
  if (!location) return w.null();
  w.begin_object();
  if (auto* folder = std::get_if<FolderLocation>(&*location)) {
    w.key("kind"), w.string("folder");
    w.key("path"), write_path(w, folder->path);
  } else if (auto* dav = std::get_if<WebDavLocation>(&*location)) {
    w.key("kind"), w.string("webdav");
    w.key("url"), w.string(strip_url_userinfo(dav->url));
    w.key("username"), w.string(dav->username);
  } else if (auto* s3 = std::get_if<S3Location>(&*location)) {
    w.key("kind"), w.string("s3");
    w.key("endpoint"), w.string(s3->endpoint);
    w.key("region"), w.string(s3->region);
    w.key("bucket"), w.string(s3->bucket);
    w.key("prefix"), w.string(s3->prefix);
    w.key("path_style"), w.boolean(s3->path_style);
    w.key("access_key"), w.string(s3->access_key);
  }
  w.end_object();
}

void write_rule(Writer& w, const HighlightRule& rule) {
  w.begin_object();
  w.key("enabled"), w.boolean(rule.enabled);
  w.key("pattern"), w.string(rule.pattern);
  w.key("note"), w.string(rule.note);
  w.key("color"), w.string(format_rule_color(rule.color));
  w.key("notify"), w.boolean(rule.notify);
  w.end_object();
}

void write_settings(Writer& w, const AppSettings& s) {
  w.begin_object();
  w.key("language"), w.string(enum_name(s.language, kLanguageNames));
  w.key("appearance"), w.string(enum_name(s.appearance, kAppearanceNames));
  w.key("interface"), w.begin_object();
  w.key("font_size"), w.f32(s.interface.font_size);
  w.key("compact_mode"), w.boolean(s.interface.compact_mode);
  w.end_object();
  w.key("terminal_theme"), w.begin_object();
  w.key("light"), w.string(s.terminal_theme.light);
  w.key("dark"), w.string(s.terminal_theme.dark);
  w.key("app_follows"), w.boolean(s.terminal_theme.app_follows);
  w.end_object();
  w.key("terminal_background"), w.begin_object();
  w.key("light"), write_background_image(w, s.terminal_background.light);
  w.key("dark"), write_background_image(w, s.terminal_background.dark);
  w.end_object();
  w.key("terminal_font"), w.begin_object();
  w.key("family"), w.optional_string(s.terminal_font.family);
  w.key("size"), w.f32(s.terminal_font.size);
  w.key("line_height"), w.f32(s.terminal_font.line_height);
  w.end_object();
  const auto& ti = s.terminal_interaction;
  w.key("terminal_interaction"), w.begin_object();
  w.key("copy_on_select"), w.boolean(ti.copy_on_select);
  w.key("right_click"), w.string(enum_name(ti.right_click, kClickNames));
  w.key("middle_click"), w.string(enum_name(ti.middle_click, kClickNames));
  w.key("cursor_style"), w.string(enum_name(ti.cursor_style, kCursorNames));
  w.key("cursor_blinking"), w.boolean(ti.cursor_blinking);
  w.end_object();
  w.key("sidebar_tools"), w.begin_object();
  for (const auto& [name, shown] : s.sidebar_tools) w.key(name), w.boolean(shown);
  w.end_object();
  w.key("sidebar_collapsed"), w.boolean(s.sidebar_collapsed);
  w.key("sidebar_widths"), w.begin_object();
  w.key("left"), w.optional_f32(s.sidebar_widths.left);
  w.key("right"), w.optional_f32(s.sidebar_widths.right);
  w.key("assistant"), w.optional_f32(s.sidebar_widths.assistant);
  w.end_object();
  w.key("local_sidebar_tool");
  if (s.local_sidebar_tool) {
    w.string(sidebar_tool_name(*s.local_sidebar_tool));
  } else {
    w.null();
  }
  w.key("compose_pane"), w.boolean(s.compose_pane);
  w.key("host_details"), w.boolean(s.host_details);
  w.key("local_terminal"), w.begin_object();
  w.key("shell"), w.optional_string(s.local_terminal.shell);
  w.key("keep_output"), w.boolean(s.local_terminal.keep_output);
  w.end_object();
  w.key("external_cli"), w.begin_object();
  w.key("enabled"), w.boolean(s.external_cli.enabled);
  w.end_object();
  w.key("sync"), w.begin_object();
  w.key("location"), write_location(w, s.sync.location);
  w.end_object();
  w.key("update"), w.begin_object();
  w.key("automatic"), w.boolean(s.update.automatic);
  w.key("channel"), w.string(enum_name(s.update.channel, kChannelNames));
  w.end_object();
  w.key("analytics"), w.begin_object();
  w.key("enabled"), w.boolean(s.analytics.enabled);
  w.end_object();
  w.key("file_size_format"), w.string(enum_name(s.file_size_format, kSizeFormatNames));
  w.key("show_hidden"), w.begin_object();
  w.key("local"), w.boolean(s.show_hidden.local);
  w.key("remote"), w.boolean(s.show_hidden.remote);
  w.end_object();
  w.key("transfers"), w.begin_object();
  w.key("parallel"), w.unsigned_integer(s.transfers.parallel);
  w.end_object();
  w.key("file_icon_style"), w.string(enum_name(s.file_icon_style, kIconStyleNames));
  w.key("sftp_pane_layout"), w.string(enum_name(s.sftp_pane_layout, kPaneLayoutNames));
  w.key("file_sidebar"), w.begin_object();
  w.key("detect_directory_follow"), w.boolean(s.file_sidebar.detect_directory_follow);
  w.end_object();
  w.key("external_editor"), w.begin_object();
  w.key("command"), w.optional_string(s.external_editor.command);
  w.end_object();
  w.key("notifications"), w.begin_object();
  w.key("programs"), w.boolean(s.notifications.programs);
  w.key("bell"), w.boolean(s.notifications.bell);
  w.end_object();
  w.key("terminal_highlight"), w.begin_object();
  w.key("enabled"), w.boolean(s.terminal_highlight.enabled);
  w.key("rules"), w.begin_array();
  for (const auto& rule : s.terminal_highlight.rules) write_rule(w, rule);
  w.end_array();
  w.end_object();
  w.key("window"), w.begin_object();
  w.key("remember_size"), w.boolean(s.window.remember_size);
  w.key("remember_position"), w.boolean(s.window.remember_position);
  w.key("close_to_tray"), w.boolean(s.window.close_to_tray);
  w.key("confirm_quit"), w.boolean(s.window.confirm_quit);
  w.end_object();
  w.key("app_lock_idle_minutes"), w.unsigned_integer(s.app_lock_idle_minutes);
  w.key("app_lock_allow_cli"), w.boolean(s.app_lock_allow_cli);
  w.key("shortcuts"), w.begin_object();
  for (const auto& [id, keystroke] : s.shortcuts) w.key(id), w.optional_string(keystroke);
  w.end_object();
  const auto& a = s.assistant;
  w.key("assistant"), w.begin_object();
  w.key("enabled"), w.boolean(a.enabled);
  w.key("provider"), w.optional_string(a.provider);
  w.key("model"), w.optional_string(a.model);
  w.key("approval"), w.string(enum_name(a.approval, kApprovalNames));
  w.key("run_in"), w.string(enum_name(a.run_in, kRunInNames));
  w.end_object();
  w.end_object();
}

}  // namespace

std::optional<std::uint32_t> parse_rule_color(std::string_view text) {
  text = base::trim_unicode_white(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string format_rule_color(std::uint32_t color) {
  return fmt::format("#{:06x}", color & 0xFFFFFFu);
}

std::string strip_url_userinfo(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view host_part = url.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, authority)) + std::string(host_part.substr(at + 1)) +
         std::string(url.substr(authority_end));
}

std::optional<std::string> url_user_name(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::size_t authority = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view host_part = url.substr(authority, authority_end - authority);
  auto at = host_part.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view info = host_part.substr(0, at);
  return std::string(info.substr(0, info.find(':')));
}

std::expected<AppSettings, std::string> parse_settings(std::string_view bytes) {
  try {
    Reader r(bytes);
    AppSettings s = default_settings();
    r.read_struct("AppSettings", kTopKeys, [&](std::size_t k) { read_top_field(r, s, k); });
    r.expect_end();
    return s;
  } catch (const json::ReadFailure& failure) {
    return std::unexpected(failure.text());
  }
}

std::expected<std::string, std::string> serialize_settings(const AppSettings& settings) {
  try {
    Writer w;
    write_settings(w, settings);
    return w.text();
  } catch (const InvalidPath&) {
    return std::unexpected(std::string(kInvalidPath));
  }
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const AppSettings& settings) {
  if (path.has_parent_path()) {
    if (auto made = base::create_private_dirs(path.parent_path()); !made) {
      return std::unexpected(made.error().message);
    }
  }
  auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());
  // A temporary file left by a crash may carry a wider mode; start it afresh.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(path) += ".tmp", ignored);
  if (auto written = base::write_file_atomically(path, *text, ".tmp", 0600); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

}  // namespace korvane::settings
